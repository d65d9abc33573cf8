/*
 * Registers or removes the service through the host and turns the host's status into an exit code.
 * An error is always shown; the success message is shown only when not silent.
 */
#include "service/installer.h"

#include "util/protocol.h"
#include "util/system_error.h"

namespace korvel::service {
namespace {

// The verb completes the error sentence, as in "failed to install with error: ...", followed by
// the system's text for the error code.
int ShowOutcome(platform::ServiceHost& host, const platform::Status& outcome, const char* verb,
                const char* success, bool silent) {
  if (outcome.failed()) {
    host.ShowError("Service \"" + std::string(protocol::kDisplayName) + "\" failed to " + verb +
                   " with error: \"" + util::SystemErrorMessage(outcome.error()) + "\"");
    return 1;
  }
  if (!silent) host.ShowInformation(success);
  return 0;
}

}  // namespace

int InstallService(platform::ServiceHost& host, const std::string& executablePath,
                   const std::vector<std::string>& writableDirectories, bool silent) {
  // The definition carries the fixed service and display names; only the program path and the
  // extra writable directories vary.
  const platform::ServiceDefinition definition{std::string(protocol::kServiceName),
                                               std::string(protocol::kDisplayName), executablePath,
                                               writableDirectories};
  return ShowOutcome(host, host.Install(definition), "install", "Service installed successfully",
                     silent);
}

int UninstallService(platform::ServiceHost& host, bool silent) {
  return ShowOutcome(host, host.Uninstall(std::string(protocol::kServiceName)), "uninstall",
                     "Service uninstalled successfully", silent);
}

}  // namespace korvel::service
