#include "relay/dispatch.h"

#include "checks/request_classifier.h"
#include "diagnostics/java_log.h"
#include "host/child_processes.h"
#include "relay/publication.h"
#include "util/file_text.h"
#include "util/paths.h"
#include "util/protocol.h"
#include "util/text.h"

namespace korvel::relay {
namespace {

void StartChild(const RelayContext& context, std::size_t pairIndex, const std::string& takenName) {
  const DirectoryPair& pair = context.pairs[pairIndex];
  const host::ChildCommand command =
      host::BuildChildCommand(context.executableDir, pair.linkDir, takenName, pair.responseDir);
  const std::optional<platform::ProcessId> pid =
      context.platform.processes.Launch(command.program, command.arguments);

  RunningRequest row;
  row.runningFile = takenName;
  row.runningPid = pid.value_or(0);
  row.started = pid.has_value();
  row.runningTick = context.platform.clock.TickCount();
  row.pairIndex = pairIndex;
  context.running.push_back(row);

  context.Handover(pid ? "started " + command.displayText + " as process " + util::DecimalText(*pid)
                       : "could not start " + command.displayText,
                   pair, takenName);
}

// Writes an in-process answer as the raw response, publishes it and drops the taken request.
void AnswerInProcess(const RelayContext& context, std::size_t pairIndex, const std::string& rawPath,
                     const std::string& takenPath, std::string_view answer) {
  util::WriteFileText(context.platform.files, rawPath, answer);
  PublishResponse(context, pairIndex, rawPath);
  context.platform.files.DeleteFile(takenPath);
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
  for (const auto& entry : context.platform.files.Scan(linkDir, std::string(protocol::kQueuedMask),
                                                       platform::ScanFilter::PlainFiles)) {
    context.platform.clock.Pause(context.settings.scanPause);
    names.push_back(util::ChangeFileExt(entry.name, protocol::kTakenExt));
    if (capacity > 0 && static_cast<std::int64_t>(names.size()) >= capacity) break;
  }
  return names;
}

void DispatchRequests(const RelayContext& context, std::size_t pairIndex) {
  const DirectoryPair& pair = context.pairs[pairIndex];
  platform::FileSystem& files = context.platform.files;
  const std::int64_t capacity = static_cast<std::int64_t>(context.settings.filesPerCycle) -
                                static_cast<std::int64_t>(context.running.size());
  const std::vector<std::string> names = CollectQueuedRequests(context, capacity, pair.linkDir);

  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string& takenName = *it;
    const std::string takenPath = pair.linkDir + takenName;
    const std::string rawPath =
        pair.responseDir + util::ChangeFileExt(takenName, protocol::kRawResponseExt);

    // A leftover raw response of an earlier request of this name is never this one's answer.
    files.DeleteFile(rawPath);
    files.Rename(pair.linkDir + util::ChangeFileExt(takenName, protocol::kQueuedExt), takenPath);
    context.Handover("taken " + takenPath, pair, takenName);

    const std::string result = checks::ClassifyRequest(files, context.executableDir, takenPath);
    if (result == protocol::kResultValid) {
      StartChild(context, pairIndex, takenName);
    } else if (result == protocol::kResultJavaLog) {
      AnswerInProcess(
          context, pairIndex, rawPath, takenPath,
          diagnostics::CollectJavaLog(files, context.platform.clock, context.platform.environment,
                                      context.settings.scanPause));
    } else if (result == protocol::kResultRekey) {
      context.Handover("stored new keys from " + takenPath, pair, takenName);
      AnswerInProcess(context, pairIndex, rawPath, takenPath, protocol::kRekeyAnswer);
    } else {
      context.Handover("answered " + takenPath + ": " + ErrorSummary(result), pair, takenName);
      AnswerInProcess(context, pairIndex, rawPath, takenPath, result);
    }
  }
}

}  // namespace korvel::relay
