#pragma once

#include <memory>
#include <string>

#include "platform/service_host.h"

namespace korvel::platform::posix {

// The service as a systemd unit: a unit file in the system unit directory (KORVEL_UNIT_DIR
// overrides it; systemd itself is then left alone), readiness and status through sd_notify,
// control requests as signals (SIGTERM stop, SIGTSTP pause, SIGCONT continue). The service's
// state and configuration live in the directories systemd gives it.
class SystemdServiceHost final : public ServiceHost {
 public:
  Status Install(const ServiceDefinition& definition) override;
  Status Uninstall(const std::string& name) override;
  Result<std::unique_ptr<ServiceConnection>> ConnectService(const std::string& name) override;
  Result<std::unique_ptr<ControlChannel>> CatchConsoleStop() override;
  std::optional<ServiceDirectories> ManagedDirectories() override;
  void SetUnattended() override;
  void ShowInformation(std::string_view text) override;
  void ShowError(std::string_view text) override;
  void ConsoleLine(std::string_view text) override;
};

}  // namespace korvel::platform::posix
