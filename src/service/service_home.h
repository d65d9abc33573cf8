#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/service_host.h"
#include "relay/service_home.h"

namespace korvel::service {

// The name of the settings file in a configuration directory of the service manager's.
inline constexpr std::string_view kManagedSettingsFileName = "korvelholsvc.inf";

// Where the service keeps its files, decided here alone. Run in the console, or under a service
// manager that gives it no directories of its own (Windows), everything lies beside the
// executable. Under one that does (systemd), the key file, error file and stores lie in the
// state directory and the settings file in the configuration directory; the child program
// stays beside the executable.
relay::ServiceHome DecideServiceHome(const std::string& executablePath,
                                     const std::optional<platform::ServiceDirectories>& managed,
                                     bool inConsole);

// The exchange directories of the settings file at settingsPath, each once, without its
// trailing delimiter; none when the file cannot be read.
std::vector<std::string> ExchangeDirectories(platform::FileSystem& files,
                                             const std::string& settingsPath);

}  // namespace korvel::service
