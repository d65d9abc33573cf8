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

// Reports a request that cannot be promoted, once; it is tried again in every pass.
void ReportStuck(const RelayContext& context, const std::string& path,
                 const platform::OsError& error) {
  if (context.setAside.insert(path).second) {
    context.Report("Cannot queue \"" + path + "\": " + error.description, error.code);
  }
}

// One rename promotes the request. True when it did.
bool Queue(const RelayContext& context, const DirectoryPair& pair, const std::string& name) {
  const std::string source = pair.linkDir + name;
  const std::string target = pair.linkDir + util::ChangeFileExt(name, protocol::kQueuedExt);
  const platform::Status renamed = context.platform.files.Rename(source, target);
  if (renamed.failed()) {
    // A request file that is gone (the client withdrew it) is nobody's concern.
    if (renamed.error().kind != platform::OsErrorKind::FileNotFound) {
      ReportStuck(context, source, renamed.error());
    }
    return false;
  }
  context.setAside.erase(source);
  context.Handover("queued " + target, pair, util::FileNamePart(target));
  return true;
}

// With KeepHlf the request file stays for the client; the queued request is a copy of it.
bool QueueCopy(const RelayContext& context, const DirectoryPair& pair, const std::string& name) {
  platform::FileSystem& files = context.platform.files;
  const std::string source = pair.linkDir + name;
  const std::string target = pair.linkDir + util::ChangeFileExt(name, protocol::kQueuedExt);
  platform::Result<std::string> content =
      files.ReadWholeFile(source, context.settings.maxRequestBytes);
  if (content.failed()) {
    if (content.error().kind == platform::OsErrorKind::FileNotFound) return true;  // no request
    ReportStuck(context, source, content.error());
    return false;
  }
  // Created new and owner-only: never into a file (or link) that someone put at that name.
  const platform::Status written =
      files.CreateNewFile(target, content.value(), platform::FileAccess::OwnerOnly);
  if (written.failed()) {
    ReportStuck(context, target, written.error());
    return false;
  }
  context.setAside.erase(source);
  context.Handover("queued copy " + target, pair, util::FileNamePart(target));
  return true;
}

}  // namespace

void PromoteRequests(const RelayContext& context, const DirectoryPair& pair) {
  platform::FileSystem& files = context.platform.files;
  if (!context.settings.useControlFile) {
    for (const auto& name : ScanRequests(context, pair.linkDir)) Queue(context, pair, name);
    return;
  }
  for (const auto& name : ScanRequests(context, pair.linkControlDir)) {
    const std::string marker = pair.linkControlDir + name;
    // A marker is consumed only together with its request's promotion: when the promotion
    // fails, both stay and the next pass tries again. A marker whose request file is gone
    // goes without promoting anything, so a later file of that name waits for its own marker.
    if (context.settings.keepHlf) {
      // The request file stays, so only the marker tells that it is still to be copied: it
      // goes first, and comes back when the copy fails.
      if (files.RemoveFile(marker).failed()) continue;
      if (!QueueCopy(context, pair, name)) {
        platform::IgnoreFailure(files.WriteWholeFile(marker, ""));
      }
      continue;
    }
    if (Queue(context, pair, name) || !files.FileExists(pair.linkDir + name)) {
      platform::IgnoreFailure(files.RemoveFile(marker));
    }
  }
}

}  // namespace korvel::relay
