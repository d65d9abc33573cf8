#include "relay/completion.h"

#include "host/child_processes.h"
#include "relay/publication.h"
#include "util/file_text.h"
#include "util/paths.h"
#include "util/protocol.h"

namespace korvel::relay {
namespace {

std::string RawPathOf(const RelayContext& context, const RunningRequest& row) {
  return context.pairs[row.pairIndex].responseDir +
         util::ChangeFileExt(row.runningFile, protocol::kRawResponseExt);
}

bool ChildRuns(const RelayContext& context, const RunningRequest& row) {
  return row.started && context.platform.processes.IsRunning(row.runningPid);
}

// Elapsed ticks since launch, taken modulo 2^32 as a signed number, so the limit holds
// across the wrap of the tick count.
bool TimedOut(const RelayContext& context, const RunningRequest& row) {
  const std::uint32_t elapsed = context.platform.clock.TickCount() - row.runningTick;
  return static_cast<std::int32_t>(elapsed) > context.settings.childTimeout;
}

// Ends the child, deletes the taken request and drops the row.
void DropRow(const RelayContext& context, std::size_t r) {
  const RunningRequest row = context.running[r];
  if (row.started) {
    host::KillProcess(context.platform.processes, row.runningPid);
    context.platform.processes.Release(row.runningPid);
  }
  context.platform.files.DeleteFile(context.pairs[row.pairIndex].linkDir +
                                    util::ChangeFileExt(row.runningFile, protocol::kTakenExt));
  context.running.erase(context.running.begin() + static_cast<std::ptrdiff_t>(r));
}

}  // namespace

void FinishRequest(const RelayContext& context, std::size_t r) {
  const RunningRequest& row = context.running[r];
  const std::string rawPath = RawPathOf(context, row);

  // An answer already staged in an earlier pass is owned by its pending publication: the row
  // only has to be finished, never answered a second time.
  if (!IsPublicationPending(context, util::ChangeFileExt(rawPath, protocol::kStagedResponseExt))) {
    if (context.platform.files.FileExists(rawPath)) {
      if (PublishResponse(context, row.pairIndex, rawPath) == PublishResult::NotStaged) return;
    } else {
      const bool timedOut = ChildRuns(context, row);
      context.Handover((timedOut ? "timed out " : "no answer from child for ") + row.runningFile,
                       context.pairs[row.pairIndex], row.runningFile);
      // Whatever squats on the raw response's name without being a plain file (a link, a
      // fifo) must not receive the service's own answer.
      context.platform.files.DeleteFile(rawPath);
      util::WriteFileText(context.platform.files, rawPath,
                          timedOut ? protocol::kTimeOutAnswer : protocol::kInternalErrorAnswer);
      PublishResponse(context, row.pairIndex, rawPath);
    }
  }
  DropRow(context, r);
}

void CheckRunningRequests(const RelayContext& context, std::size_t pairIndex) {
  // Last row first, so that dropping a row moves none that is still to be visited.
  for (std::size_t r = context.running.size(); r-- > 0;) {
    const RunningRequest& row = context.running[r];
    if (row.pairIndex != pairIndex) continue;
    const std::string rawPath = RawPathOf(context, row);
    const bool pendingAnswer =
        IsPublicationPending(context, util::ChangeFileExt(rawPath, protocol::kStagedResponseExt));
    if (pendingAnswer || context.platform.files.FileExists(rawPath) || !ChildRuns(context, row) ||
        TimedOut(context, row)) {
      FinishRequest(context, r);
    }
  }
  CompletePendingPublications(context, pairIndex);
}

}  // namespace korvel::relay
