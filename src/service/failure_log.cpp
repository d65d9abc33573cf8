/*
 * Collapses repeated pass failures into runs. Failed either opens a run with one error entry or
 * counts a repeat of the same message. EndRun closes the run, writing an information entry when
 * the run cleared or held more than one failure. Cleared and Close both go through EndRun, and
 * every entry goes through the writer given at construction.
 */
#include "service/failure_log.h"

#include "util/protocol.h"

namespace korvel::service {

std::string RepeatedFailureText(std::uint64_t count, const std::string& message) {
  return "The failure before occurred in " + std::to_string(count) + " passes in a row: " + message;
}

std::string ClearedFailureText(std::uint64_t count, const std::string& message) {
  return "Passes complete again, after " + std::to_string(count) +
         (count == 1 ? " failed pass: " : " failed passes in a row: ") + message;
}

// Only an identical message continues the open run; a different one first closes the old run as
// not cleared. So three failures of A and then one of B write A's error, A's repeat count of 3,
// then B's error.
void FailureLog::Failed(const std::string& message, int errorCode) {
  if (open_ && message == current_) {
    ++count_;
    return;
  }
  EndRun(false);
  open_ = true;
  current_ = message;
  count_ = 1;
  platform::EventEntry entry =
      platform::TextEntry(platform::EventKind::Error, protocol::kServiceName, message);
  entry.errorCode = errorCode;
  write_(entry);
}

void FailureLog::Cleared() { EndRun(true); }

void FailureLog::Close() { EndRun(false); }

void FailureLog::EndRun(bool cleared) {
  if (!open_) return;
  // The state is reset before anything is written, so the run counts as closed even if the writer
  // throws.
  const std::uint64_t count = count_;
  open_ = false;
  count_ = 0;
  if (cleared) {
    const std::string text = ClearedFailureText(count, current_);
    write_(platform::TextEntry(platform::EventKind::Information, protocol::kServiceName, text));
  } else if (count > 1) {
    const std::string text = RepeatedFailureText(count, current_);
    write_(platform::TextEntry(platform::EventKind::Information, protocol::kServiceName, text));
  }
}

}  // namespace korvel::service
