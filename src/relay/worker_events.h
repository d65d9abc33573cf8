#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "relay/running_table.h"
#include "relay/settings.h"

namespace korvel::relay {

// One request passing from one file state to the next, or answered by the service itself.
struct RequestHandover {
  std::string_view line;      // what happened, as one line for people
  const DirectoryPair& pair;  // the directory pair the request belongs to
  std::string_view fileName;  // the request's file name in the state it has reached
};

// The worker's state at the end of a pass, for status reports.
struct PassReport {
  const std::vector<DirectoryPair>& pairs;
  const RunningTable& running;
  std::uint32_t tick = 0;                // the tick count at the end of the pass
  const std::string* failure = nullptr;  // the message that cut the pass short; none: completed
  int failureCode = 0;                   // the system's error number of that failure, 0 if none
};

}  // namespace korvel::relay
