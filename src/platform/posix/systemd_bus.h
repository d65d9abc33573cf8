#pragma once

#include <string>

#include "platform/result.h"

namespace korvel::platform::posix {

// True when the system was booted with systemd and it runs now.
bool SystemdRuns();

// Calls of the running systemd's manager over the system bus.
Status SystemdEnableUnit(const std::string& unitFileName);
Status SystemdDisableUnit(const std::string& unitFileName);
Status SystemdReload();

}  // namespace korvel::platform::posix
