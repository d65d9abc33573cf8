#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/event_log.h"

namespace korvel::service {

// Pass failures for the event log, without flooding it: a failure that recurs pass after pass
// is written once; when it changes or clears, one more entry tells how many passes in a row
// it failed.
class FailureLog {
 public:
  using Writer = std::function<void(const platform::EventEntry&)>;
  explicit FailureLog(Writer write) : write_(std::move(write)) {}

  void Failed(const std::string& message, int errorCode);
  // A pass completed.
  void Cleared();
  // The worker has stopped: a run of repeats still open is counted.
  void Close();

 private:
  void EndRun(bool cleared);

  Writer write_;
  std::string current_;  // the failure of the open run; empty when none
  bool open_ = false;
  std::uint64_t count_ = 0;  // passes in a row that failed with current_
};

// Texts of the entries that close a run of failures.
std::string RepeatedFailureText(std::uint64_t count, const std::string& message);
std::string ClearedFailureText(std::uint64_t count, const std::string& message);

}  // namespace korvel::service
