#include "relay/dispatch.h"

#include "checks/request_classifier.h"
#include "diagnostics/java_log.h"
#include "host/child_processes.h"
#include "relay/publication.h"
#include "util/file_text.h"
#include "util/error.h"
#include "util/paths.h"
#include "util/protocol.h"
#include "util/text.h"

namespace korvel::relay {
namespace {

void StartChild(const RelayContext& context, std::size_t pairIndex, const std::string& takenName) {
  const DirectoryPair& pair = context.pairs[pairIndex];
  const host::ChildCommand command =
      host::BuildChildCommand(context.home.programDir, pair.linkDir, takenName, pair.responseDir);
  const platform::Result<platform::ProcessId> pid =
      context.platform.processes.Launch(command.program, command.arguments);

  RunningRequest row;
  row.runningFile = takenName;
  row.runningPid = pid.value_or(0);
  row.started = pid.ok();
  row.runningTick = context.platform.clock.TickCount();
  row.pairIndex = pairIndex;
  context.running.push_back(row);

  context.Handover(pid.ok() ? "started " + command.displayText + " as process " +
                                  util::DecimalText(pid.value())
                            : "could not start " + command.displayText,
                   pair, takenName);
}

// Writes an in-process answer as the raw response and publishes it; the taken request goes
// once the answer and its marker are in place.
void AnswerInProcess(const RelayContext& context, std::size_t pairIndex, const std::string& rawPath,
                     const std::string& takenPath, std::string_view answer) {
  PublishOwnAnswer(context, pairIndex, rawPath, takenPath, answer);
}

// Removes a file of an earlier answer of a request's name. While it cannot go (its reader holds
// it open), the request stays queued; any other failure is also reported, once.
bool EarlierAnswerRemoved(const RelayContext& context, const std::string& path,
                          const std::string& queuedPath) {
  const platform::Status removed = context.platform.files.RemoveFile(path);
  if (removed.ok() || removed.error().kind == platform::OsErrorKind::FileNotFound ||
      removed.error().kind == platform::OsErrorKind::PathNotFound) {
    return true;
  }
  if (removed.error().kind != platform::OsErrorKind::SharingViolation &&
      context.setAside.insert(queuedPath).second) {
    context.Report("Request \"" + queuedPath + "\" waits: the earlier answer \"" + path +
                       "\" cannot be removed. " + removed.error().description,
                   removed.error().code);
  }
  return false;
}

// The line after "ERROR" of an error answer, for the trace.
std::string ErrorSummary(const std::string& answer) {
  const std::vector<std::string> lines = util::SplitLines(answer);
  return lines.size() > 1 ? lines[1] : answer;
}

}  // namespace

std::vector<std::string> CollectQueuedRequests(const RelayContext& context, std::int64_t capacity,
                                               const std::string& linkDir) {
  std::vector<std::string> names;
  if (capacity == 0) return names;
  platform::FileSystem& files = context.platform.files;
  const std::string mask(protocol::kQueuedMask);
  // The listing stops at capacity entries: with thousands queued, a pass reads only the few
  // it may take.
  const platform::Result<std::vector<platform::DirEntry>> entries =
      capacity > 0 ? files.ScanUpTo(linkDir, mask, platform::ScanFilter::PlainFiles,
                                    static_cast<std::size_t>(capacity))
                   : files.Scan(linkDir, mask, platform::ScanFilter::PlainFiles);
  if (entries.failed()) return names;
  for (const auto& entry : entries.value()) {
    context.platform.clock.Pause(context.settings.scanPause);
    names.push_back(util::ChangeFileExt(entry.name, protocol::kTakenExt));
  }
  return names;
}

void DispatchRequest(const RelayContext& context, std::size_t pairIndex,
                     const std::string& takenName) {
  const DirectoryPair& pair = context.pairs[pairIndex];
  platform::FileSystem& files = context.platform.files;
  const std::string takenPath = pair.linkDir + takenName;
  const std::string queuedPath = pair.linkDir + util::ChangeFileExt(takenName, protocol::kQueuedExt);
  const std::string rawPath =
      pair.responseDir + util::ChangeFileExt(takenName, protocol::kRawResponseExt);
  const std::string stagedPath = util::ChangeFileExt(rawPath, protocol::kStagedResponseExt);

  // Every name of the request's road must fit the file system, or its answer could never be
  // published: such a request is set aside, reported once, and never taken.
  if (util::FileNamePart(stagedPath).size() > protocol::kMaxFileNameLength) {
    if (context.setAside.insert(queuedPath).second) {
      context.Report("Request \"" + queuedPath +
                     "\" set aside: its response names are too long for the file system",
                     0);
    }
    return;
  }
  // An answer of an earlier request of this name still being published: this one waits, so
  // that each gets its own answer.
  if (IsPublicationPending(context, stagedPath)) return;
  // An earlier request of this name still taken: this one waits for the take below anyway.
  if (files.FileExists(takenPath)) return;
  // An earlier answer of this name goes before the request is taken, its marker first so that
  // no marker ever stands without its response. From the take on, an answer under this name
  // is this request's own, and a restart can tell so from the files alone.
  const std::string publishedPath = util::ChangeFileExt(rawPath, protocol::kPublishedResponseExt);
  if ((context.settings.useControlFile &&
       !EarlierAnswerRemoved(context, pair.responseControlDir + util::FileNamePart(publishedPath),
                             queuedPath)) ||
      !EarlierAnswerRemoved(context, publishedPath, queuedPath)) {
    return;
  }
  // Leftovers of an earlier request of this name are never this one's answer.
  platform::IgnoreFailure(files.RemoveFile(rawPath));
  platform::IgnoreFailure(files.RemoveFile(stagedPath));
  // One rename takes the request. When it fails (an earlier taken request of this name is
  // still there, or someone holds the file) the request stays queued for a later pass.
  if (files.Rename(queuedPath, takenPath).failed()) return;
  context.Handover("taken " + takenPath, pair, takenName);

  // The request is read once, and exactly those bytes are checked.
  const platform::Result<std::string> content =
      files.ReadRequest(takenPath, context.settings.maxRequestBytes);
  std::string result =
      checks::ClassifyRequest(files, context.keys, context.home.stateDir, takenPath, content,
                              context.settings.maxRequestBytes);
  // A request for the child is sealed before the child starts: the child then reads exactly
  // what was checked, and the sender can no longer change or replace it until it is deleted.
  // The service answers the others itself from the bytes it read, so they need no seal.
  if (result == protocol::kResultValid) {
    if (const platform::Status sealed = files.Seal(takenPath, content.value()); sealed.failed()) {
      result =
          std::string(protocol::kErrorPrefix) + util::CannotOpenMessage(takenPath, sealed.error());
    }
  }
  if (result == protocol::kResultValid) {
    StartChild(context, pairIndex, takenName);
  } else if (result == protocol::kResultJavaLog) {
    AnswerInProcess(
        context, pairIndex, rawPath, takenPath,
        diagnostics::CollectJavaLog(files, context.platform.clock, context.platform.environment,
                                    context.settings.scanPause, context.settings.maxLogBytes));
  } else if (result == protocol::kResultRekey) {
    context.Handover("stored new keys from " + takenPath, pair, takenName);
    AnswerInProcess(context, pairIndex, rawPath, takenPath, protocol::kRekeyAnswer);
  } else {
    context.Handover("answered " + takenPath + ": " + ErrorSummary(result), pair, takenName);
    AnswerInProcess(context, pairIndex, rawPath, takenPath, result);
  }
}

void DispatchRequests(const RelayContext& context, std::size_t pairIndex) {
  const DirectoryPair& pair = context.pairs[pairIndex];
  const std::int64_t capacity = static_cast<std::int64_t>(context.settings.filesPerCycle) -
                                static_cast<std::int64_t>(context.running.size());
  const std::vector<std::string> names = CollectQueuedRequests(context, capacity, pair.linkDir);

  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    // A failure that concerns one request stays with it; the others are served all the same.
    try {
      DispatchRequest(context, pairIndex, *it);
    } catch (const std::exception& e) {
      context.Report(e.what(), CurrentFailureCode());
    }
  }
}

}  // namespace korvel::relay
