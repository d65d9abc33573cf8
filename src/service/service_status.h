#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "relay/worker_events.h"

namespace korvel::service {

// What the service manager shows about the service after each pass.
struct StatusFacts {
  std::size_t pairs = 0;
  std::size_t childrenRunning = 0;
  std::optional<std::chrono::milliseconds> oldestChildAge;  // none when no child runs
  std::size_t queued = 0;                                   // queued requests of all pairs
  std::string lastError;      // empty when no pass has failed since the start
  std::string lastErrorTime;  // when it was written
};

// Children and their oldest age, from the running-request table at the report's tick.
StatusFacts ChildFacts(const relay::PassReport& report);

// One line: "2 directory pairs, 1 child running (oldest 12 s), 3 requests queued; last error
// 2026-12-15 20:01:02 UTC: ...". Line breaks of the error's text become blanks.
std::string StatusText(const StatusFacts& facts);

}  // namespace korvel::service
