#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/process_control.h"

namespace korvel::relay {

// One running child: the request it works on, its process and when it started.
struct RunningRequest {
  std::string runningFile;  // the taken request's file name, without directory
  platform::ProcessId runningPid = 0;
  bool started = false;           // false: the child could not be created, there is no process
  std::uint32_t runningTick = 0;  // tick count at launch
  std::size_t pairIndex = 0;      // the directory pair the request came from
};

// Rows in the order the children were started.
using RunningTable = std::vector<RunningRequest>;

// Decimal texts of the table's process ids, as the children name their store directories.
std::vector<std::string> RunningPidTexts(const RunningTable& table);

}  // namespace korvel::relay
