#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace korvel::platform {

using ProcessId = std::uint32_t;

// Starting, watching and ending processes by id. A child keeps its id for the service until
// Release(): the backend does not let the system hand that id to another process before.
// Calls that can fail return a Result or Status (platform/result.h); IsRunning answers no
// when it cannot tell.
class ProcessControl {
 public:
  virtual ~ProcessControl() = default;

  // Starts program with the given arguments (each passed as one argument, never through a
  // shell). The child inherits the environment and the current directory, no file handle.
  virtual Result<ProcessId> Launch(const std::string& program,
                                   const std::vector<std::string>& arguments) = 0;
  // Ids of all processes on the machine, in the order the system reports them.
  virtual Result<std::vector<ProcessId>> ListProcessIds() = 0;
  // True while a process with this id runs (a process that has ended but is not yet
  // collected does not count).
  virtual bool IsRunning(ProcessId id) = 0;
  // File name of the process's program, without directory.
  virtual Result<std::string> ExeName(ProcessId id) = 0;
  // Ends the process by force, with whatever privilege the system asks of the service for
  // that; does not wait for it to be gone.
  virtual Status Kill(ProcessId id) = 0;
  // The service no longer names this child; its id may be reused from now on.
  virtual void Release(ProcessId id) = 0;
};

}  // namespace korvel::platform
