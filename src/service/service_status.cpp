/*
 * Builds the one-line status shown to the service manager. ChildFacts counts the directory pairs
 * and the started children of a pass report and finds the oldest child's age. StatusText renders
 * those facts together with the queue count and the last error, choosing singular or plural by
 * count.
 */
#include "service/service_status.h"

#include <algorithm>

#include "util/time_text.h"

namespace korvel::service {
namespace {

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string OneLine(std::string text) {
  // Carriage returns and line feeds both become blanks, so a multi-line error keeps the status on
  // one line.
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

}  // namespace

StatusFacts ChildFacts(const relay::PassReport& report) {
  StatusFacts facts;
  facts.pairs = report.pairs.size();
  for (const relay::RunningRequest& row : report.running) {
    // Rows not yet started are left out of both the child count and the oldest age.
    if (!row.started) continue;
    ++facts.childrenRunning;
    // Tick differences stay right across the wrap of the tick count.
    const std::chrono::milliseconds age(static_cast<std::uint32_t>(report.tick - row.runningTick));
    if (!facts.oldestChildAge || age > *facts.oldestChildAge) facts.oldestChildAge = age;
  }
  return facts;
}

std::string StatusText(const StatusFacts& facts) {
  std::string text = Counted(facts.pairs, "directory pair", "directory pairs") + ", " +
                     Counted(facts.childrenRunning, "child running", "children running");
  if (facts.oldestChildAge) text += " (oldest " + util::DurationText(*facts.oldestChildAge) + ")";
  text += ", " + Counted(facts.queued, "request queued", "requests queued");
  if (facts.lastError.empty()) {
    text += "; no error since the start";
  } else {
    text += "; last error " + facts.lastErrorTime + ": " + OneLine(facts.lastError);
  }
  return text;
}

}  // namespace korvel::service
