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
// The service's directories under systemd's state and configuration roots (StateDirectory=,
// ConfigurationDirectory=).
inline constexpr std::string_view kServiceDirectoryName = "korvelholsvc";
inline constexpr std::string_view kStateRoot = "/var/lib/";
inline constexpr std::string_view kConfigurationRoot = "/etc/";
// The second name of the unit.
inline constexpr std::string_view kUnitAlias = "korvelholsvc.service";

// "<name>.service"; nothing when the name cannot be a unit file name.
std::optional<std::string> UnitFileName(std::string_view serviceName);

// The program path as the one quoted word of ExecStart=, so that systemd runs exactly this
// file: backslash and quote escaped, "%" doubled. Nothing when the path is not absolute or
// holds what systemd would expand or refuses ("$", control characters).
std::optional<std::string> QuotedExecPath(std::string_view programPath);

// A writable directory as one word of ReadWritePaths=: quoted, "%" doubled, and prefixed with
// "-" so that a directory missing at start does not keep the service from starting. Nothing
// when the path is not absolute, is the root, or holds a quote, a backslash or a control
// character.
std::optional<std::string> QuotedWritablePath(std::string_view path);

// The unit file of the service, confined to what it needs: the file system read-only but for
// its state directory and the writable directories of the definition, no access to devices,
// kernel settings or other namespaces, and restarts on failure until a start limit is reached.
// Nothing when a field cannot be written safely.
std::optional<std::string> UnitFileText(const ServiceDefinition& definition);

}  // namespace korvel::platform::posix
