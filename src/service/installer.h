#pragma once

#include <string>
#include <vector>

#include "platform/service_host.h"

namespace korvel::service {

// Registers the service with the service manager, its program being executablePath, writing
// into writableDirectories besides its own, and tells the person the outcome (success only
// without "SILENT"). Returns the exit code, 0 or 1.
int InstallService(platform::ServiceHost& host, const std::string& executablePath,
                   const std::vector<std::string>& writableDirectories, bool silent);
// Removes the registration in the same way.
int UninstallService(platform::ServiceHost& host, bool silent);

}  // namespace korvel::service
