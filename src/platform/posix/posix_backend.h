#pragma once

#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/process_control.h"

namespace korvel::platform::posix {

std::unique_ptr<ProcessControl> MakePosixProcessControl();
// The machine-wide environment kept as NAME=VALUE lines in a file (default /etc/environment).
std::unique_ptr<MachineEnvironment> MakeEnvironmentFile(const std::string& path);

}  // namespace korvel::platform::posix
