#pragma once

#include <string>
#include <vector>

#include "platform/process_control.h"

namespace korvel::host {

// How one child program is started: the program and its arguments, each passed as one
// argument, and the same start written as a command line for display and logging only.
struct ChildCommand {
  std::string program;
  std::vector<std::string> arguments;
  std::string displayText;
};

// The start of tarnex.exe in programDir for the taken request linkDir + takenName, answering into
// responseDir. Every directory ends with the path delimiter.
ChildCommand BuildChildCommand(const std::string& programDir, const std::string& linkDir,
                               const std::string& takenName, const std::string& responseDir);

// Ends every process on the machine whose program file is named tarnex.exe (letter case
// aside), whoever started it. Processes whose name cannot be read are left alone. Ids are
// not released here: the caller releases those of its own children.
void KillAllClientProcesses(platform::ProcessControl& processes);

}  // namespace korvel::host
