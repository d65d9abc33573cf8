#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/service_host.h"

namespace korvel::platform::posix {

// Where unit files are installed unless KORVEL_UNIT_DIR names another directory.
inline constexpr std::string_view kSystemUnitDirectory = "/etc/systemd/system";
// Seconds systemd waits for a stop: the rest of a relay pass and the shut-down work.
inline constexpr int kStopTimeoutSeconds = 300;

// "<name>.service"; nothing when the name cannot be a unit file name.
std::optional<std::string> UnitFileName(std::string_view serviceName);

// The program path as the one quoted word of ExecStart=, so that systemd runs exactly this
// file: backslash and quote escaped, "%" doubled. Nothing when the path is not absolute or
// holds what systemd would expand or refuses ("$", control characters).
std::optional<std::string> QuotedExecPath(std::string_view programPath);

// The unit file of the service; nothing when a field cannot be written safely.
std::optional<std::string> UnitFileText(const ServiceDefinition& definition);

}  // namespace korvel::platform::posix
