#pragma once

#include <string>

#include "platform/os_error.h"

namespace korvel::platform::posix {

// True when the system was booted with systemd and it runs now.
bool SystemdRuns();

// Calls of the running systemd's manager over the system bus.
OsError SystemdEnableUnit(const std::string& unitFileName);
OsError SystemdDisableUnit(const std::string& unitFileName);
OsError SystemdReload();

}  // namespace korvel::platform::posix
