#include "relay/publication.h"

#include <algorithm>

#include "util/file_text.h"
#include "util/paths.h"
#include "util/protocol.h"
#include "util/text.h"

namespace korvel::relay {
namespace {

// No line at all, or a first line that holds nothing but characters of codes 0 to 32.
bool IsEmptyResponse(const std::string& content) {
  const std::vector<std::string> lines = util::SplitLines(content);
  return lines.empty() || util::Trim(lines.front()).empty();
}

// Advances one pending publication as far as it goes. Raises when a write fails; the entry
// then stays pending. Returns true once the publication is complete.
bool Advance(const RelayContext& context, PendingPublication& entry) {
  platform::FileSystem& files = context.platform.files;
  if (entry.needsFinalName) {
    if (IsEmptyResponse(util::ReadFileText(files, entry.stagedPath))) {
      util::WriteFileText(files, entry.stagedPath, protocol::kNoContentAnswer);
    }
    files.DeleteFile(entry.finalPath);
    if (!files.Rename(entry.stagedPath, entry.finalPath)) return false;
    entry.needsFinalName = false;
    context.Handover("published " + entry.finalPath, context.pairs[entry.pairIndex],
                     util::FileNamePart(entry.finalPath));
  }
  if (entry.needsMarker) {
    const std::string marker =
        context.pairs[entry.pairIndex].responseControlDir + util::FileNamePart(entry.finalPath);
    util::WriteFileText(files, marker, "");
    entry.needsMarker = false;
  }
  return true;
}

void ErasePending(std::vector<PendingPublication>& pending, const std::string& stagedPath) {
  std::erase_if(pending, [&](const PendingPublication& p) { return p.stagedPath == stagedPath; });
}

}  // namespace

PublishResult PublishResponse(const RelayContext& context, std::size_t pairIndex,
                              const std::string& rawPath) {
  const std::string staged = util::ChangeFileExt(rawPath, protocol::kStagedResponseExt);
  if (!context.platform.files.Rename(rawPath, staged)) return PublishResult::NotStaged;

  // From here on the answer is kept in the pending list until it is fully published, so a
  // failure of any later step loses nothing and is finished in a later pass.
  PendingPublication entry;
  entry.pairIndex = pairIndex;
  entry.stagedPath = staged;
  entry.finalPath = util::ChangeFileExt(staged, protocol::kPublishedResponseExt);
  entry.needsFinalName = true;
  entry.needsMarker = context.settings.useControlFile;
  context.pending.push_back(entry);

  if (!Advance(context, context.pending.back())) return PublishResult::Deferred;
  ErasePending(context.pending, staged);
  return PublishResult::Published;
}

bool IsPublicationPending(const RelayContext& context, const std::string& stagedPath) {
  return std::any_of(context.pending.begin(), context.pending.end(),
                     [&](const PendingPublication& p) { return p.stagedPath == stagedPath; });
}

void CompletePendingPublications(const RelayContext& context, std::size_t pairIndex) {
  for (std::size_t i = 0; i < context.pending.size();) {
    PendingPublication& entry = context.pending[i];
    if (entry.pairIndex == pairIndex && Advance(context, entry)) {
      context.pending.erase(context.pending.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace korvel::relay
