#pragma once

#include <string>

#include "platform/service_host.h"

namespace korvel::service {

// Registers the service with the service manager, its program being executablePath, and tells
// the person the outcome (success only without "SILENT"). Returns the exit code, 0 or 1.
int InstallService(platform::ServiceHost& host, const std::string& executablePath, bool silent);
// Removes the registration in the same way.
int UninstallService(platform::ServiceHost& host, bool silent);

}  // namespace korvel::service
