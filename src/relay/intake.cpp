#include "relay/intake.h"

#include "util/file_text.h"
#include "util/paths.h"
#include "util/protocol.h"

namespace korvel::relay {
namespace {

std::vector<std::string> ScanRequests(const RelayContext& context, const std::string& dir) {
  return util::ScanFileNames(context.platform.files, context.platform.clock, dir,
                             std::string(protocol::kRequestMask), context.settings.scanPause);
}

void Queue(const RelayContext& context, const DirectoryPair& pair, const std::string& name) {
  const std::string target = pair.linkDir + util::ChangeFileExt(name, protocol::kQueuedExt);
  if (context.platform.files.Rename(pair.linkDir + name, target)) {
    context.Handover("queued " + target, pair, util::FileNamePart(target));
  }
}

}  // namespace

void PromoteRequests(const RelayContext& context, const DirectoryPair& pair) {
  platform::FileSystem& files = context.platform.files;
  if (!context.settings.useControlFile) {
    for (const auto& name : ScanRequests(context, pair.linkDir)) Queue(context, pair, name);
    return;
  }
  for (const auto& name : ScanRequests(context, pair.linkControlDir)) {
    // A marker that cannot be deleted would be found again next pass: promoting its request
    // now would queue it twice, so it waits until the marker can go.
    if (!files.DeleteFile(pair.linkControlDir + name)) continue;
    if (context.settings.keepHlf) {
      const std::string target = pair.linkDir + util::ChangeFileExt(name, protocol::kQueuedExt);
      util::WriteFileText(files, target, util::ReadFileText(files, pair.linkDir + name));
      context.Handover("queued copy " + target, pair, util::FileNamePart(target));
    } else {
      Queue(context, pair, name);
    }
  }
}

}  // namespace korvel::relay
