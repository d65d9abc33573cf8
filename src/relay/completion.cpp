#include "relay/completion.h"

#include "relay/publication.h"
#include "util/error.h"
#include "util/file_text.h"
#include "util/paths.h"
#include "util/protocol.h"

namespace korvel::relay {
namespace {

std::string RawPathOf(const RelayContext& context, const RunningRequest& row) {
  return context.pairs[row.pairIndex].responseDir +
         util::ChangeFileExt(row.runningFile, protocol::kRawResponseExt);
}

std::string TakenPathOf(const RelayContext& context, const RunningRequest& row) {
  return context.pairs[row.pairIndex].linkDir +
         util::ChangeFileExt(row.runningFile, protocol::kTakenExt);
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

// Ends the child with everything it started and drops the row; its slot is free from here
// on. The taken request goes with the publication of its answer.
void DropRow(const RelayContext& context, std::size_t r) {
  const RunningRequest row = context.running[r];
  if (row.started) {
    platform::IgnoreFailure(context.platform.processes.Kill(row.runningPid));
    context.platform.processes.Release(row.runningPid);
  }
  context.running.erase(context.running.begin() + static_cast<std::ptrdiff_t>(r));
}

// Writes the service's own answer as the raw response and publishes it.
void AnswerWith(const RelayContext& context, const RunningRequest& row, std::string_view answer) {
  const std::string rawPath = RawPathOf(context, row);
  // Whatever lies at the raw response's name now (a partial answer of a child that was
  // ended while writing, a link, a fifo) is never this request's answer.
  platform::IgnoreFailure(context.platform.files.RemoveFile(rawPath));
  PublishOwnAnswer(context, row.pairIndex, rawPath, TakenPathOf(context, row), answer);
}

}  // namespace

void FinishRequest(const RelayContext& context, std::size_t r) {
  const RunningRequest row = context.running[r];
  const std::string rawPath = RawPathOf(context, row);
  const std::string stagedPath = util::ChangeFileExt(rawPath, protocol::kStagedResponseExt);

  // An answer already staged in an earlier pass is owned by its pending publication: the row
  // only has to be finished, never answered a second time.
  if (!IsPublicationPending(context, stagedPath)) {
    const bool answered = context.platform.files.FileExists(rawPath);
    if (answered) {
      PublishResult published = PublishResult::NotStaged;
      try {
        published = PublishResponse(context, row.pairIndex, rawPath, TakenPathOf(context, row));
      } catch (...) {
        // Staged and recorded as pending: the publication finishes in a later pass, and
        // the child's slot is free now.
        DropRow(context, r);
        throw;
      }
      if (published != PublishResult::NotStaged) {
        DropRow(context, r);
        return;
      }
    }
    const bool timedOut = TimedOut(context, row);
    // A raw response that cannot be staged yet is still being written: it gets its time,
    // but no more than the child's limit.
    if (answered && !timedOut) return;
    const bool runs = ChildRuns(context, row);
    // End the child first, so that it cannot write after the service's answer.
    DropRow(context, r);
    context.Handover((runs ? "timed out " : "no answer from child for ") + row.runningFile,
                     context.pairs[row.pairIndex], row.runningFile);
    AnswerWith(context, row, runs ? protocol::kTimeOutAnswer : protocol::kInternalErrorAnswer);
    return;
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
      const std::string name = row.runningFile;
      // A failure that concerns this request stays with it: the others are finished all
      // the same, and its row is gone once its child was ended.
      try {
        FinishRequest(context, r);
      } catch (const std::exception& e) {
        context.Report(e.what(), CurrentFailureCode());
      }
    }
  }
  CompletePendingPublications(context, pairIndex);
}

}  // namespace korvel::relay
