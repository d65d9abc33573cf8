#include "relay/publication.h"

#include <algorithm>

#include "util/error.h"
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

std::string MarkerPathOf(const RelayContext& context, const PendingPublication& entry) {
  return context.pairs[entry.pairIndex].responseControlDir + util::FileNamePart(entry.finalPath);
}

// Advances one pending publication as far as it goes. Raises when a write fails; the entry
// then stays pending. Returns true once the publication is complete.
//
// Order of the hand-overs: the staged answer takes its final name, then the marker is written,
// then the taken request goes. An earlier answer's marker is removed before the earlier answer
// is replaced, so that a published response without its marker beside a taken request always
// means "marker owed" to a restart.
bool Advance(const RelayContext& context, PendingPublication& entry) {
  platform::FileSystem& files = context.platform.files;
  if (entry.needsFinalName) {
    if (!entry.knownNotEmpty && IsEmptyResponse(util::ReadFileHead(
                                    files, entry.stagedPath, context.settings.maxResponseBytes))) {
      util::WriteFileText(files, entry.stagedPath, protocol::kNoContentAnswer);
    }
    if (entry.needsMarker) platform::IgnoreFailure(files.RemoveFile(MarkerPathOf(context, entry)));
    // A failed deletion shows in the rename below: the earlier answer is still in the way.
    platform::IgnoreFailure(files.RemoveFile(entry.finalPath));
    if (files.Rename(entry.stagedPath, entry.finalPath).failed()) return false;
    entry.needsFinalName = false;
    context.Handover("published " + entry.finalPath, context.pairs[entry.pairIndex],
                     util::FileNamePart(entry.finalPath));
  }
  if (entry.needsMarker) {
    // The marker is almost always new (an earlier one went before the answer took its name),
    // and creating a file costs fewer calls than emptying one; anything else is left to the
    // plain write, which also reports the failure.
    const std::string marker = MarkerPathOf(context, entry);
    if (files.CreateNewFile(marker, "", platform::FileAccess::OwnerAndGroup).failed()) {
      util::WriteFileText(files, marker, "");
    }
    entry.needsMarker = false;
  }
  if (!entry.takenPath.empty()) {
    // A taken request that cannot be deleted now stays pending, so that its name is not
    // taken again and no restart mistakes it for a request still owed an answer.
    const platform::Status removed = files.RemoveFile(entry.takenPath);
    if (removed.failed() && removed.error().kind != platform::OsErrorKind::FileNotFound) {
      return false;
    }
    entry.takenPath.clear();
  }
  return true;
}

void ErasePending(std::vector<PendingPublication>& pending, const std::string& stagedPath) {
  std::erase_if(pending, [&](const PendingPublication& p) { return p.stagedPath == stagedPath; });
}

}  // namespace

PendingPublication PublicationOf(const RelayContext& context, std::size_t pairIndex,
                                 const std::string& stagedPath, const std::string& takenPath) {
  PendingPublication entry;
  entry.pairIndex = pairIndex;
  entry.stagedPath = stagedPath;
  entry.finalPath = util::ChangeFileExt(stagedPath, protocol::kPublishedResponseExt);
  entry.takenPath = takenPath;
  entry.needsFinalName = true;
  entry.needsMarker = context.settings.useControlFile;
  return entry;
}

PublishResult PublishResponse(const RelayContext& context, std::size_t pairIndex,
                              const std::string& rawPath, const std::string& takenPath) {
  const std::string staged = util::ChangeFileExt(rawPath, protocol::kStagedResponseExt);
  if (context.platform.files.Rename(rawPath, staged).failed()) return PublishResult::NotStaged;
  return FinishStagedPublication(context, PublicationOf(context, pairIndex, staged, takenPath));
}

void PublishOwnAnswer(const RelayContext& context, std::size_t pairIndex,
                      const std::string& rawPath, const std::string& takenPath,
                      std::string_view answer) {
  platform::FileSystem& files = context.platform.files;
  const std::string draft = util::ChangeFileExt(rawPath, protocol::kDraftAnswerExt);
  const std::string staged = util::ChangeFileExt(rawPath, protocol::kStagedResponseExt);
  platform::IgnoreFailure(files.RemoveFile(draft));  // left by a crash while it was written
  util::CreateNewFileText(
      files, draft, IsEmptyResponse(std::string(answer)) ? protocol::kNoContentAnswer : answer,
      platform::FileAccess::OwnerAndGroup);
  if (const platform::Status moved = files.Rename(draft, staged); moved.failed()) {
    platform::IgnoreFailure(files.RemoveFile(draft));
    throw Error(util::CannotCreateMessage(staged, moved.error()), moved.error().code);
  }
  PendingPublication entry = PublicationOf(context, pairIndex, staged, takenPath);
  entry.knownNotEmpty = true;  // checked above, before it was written
  FinishStagedPublication(context, std::move(entry));
}

PublishResult FinishStagedPublication(const RelayContext& context, PendingPublication entry) {
  // From here on the answer is kept in the pending list until it is fully published, so a
  // failure of any later step loses nothing and is finished in a later pass.
  const std::string staged = entry.stagedPath;
  ErasePending(context.pending, staged);
  context.pending.push_back(std::move(entry));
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
    bool done = false;
    if (entry.pairIndex == pairIndex) {
      // A publication that keeps failing stays with its own request; the others go on.
      try {
        done = Advance(context, entry);
      } catch (const std::exception& e) {
        context.Report(e.what(), CurrentFailureCode());
      }
    }
    if (done) {
      context.pending.erase(context.pending.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace korvel::relay
