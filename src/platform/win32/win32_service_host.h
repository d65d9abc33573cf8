#pragma once

#include <memory>
#include <string>

#include "platform/service_host.h"
#include "win32/win32_backend_only.h"

namespace korvel::platform::win32 {

// The service through direct calls of the service control manager: registration as an
// own-process service that starts automatically, a dispatcher thread that connects the
// process, status reports with a wait hint of 5000 ms, and control requests from the
// manager's handler. A console run is stopped by Ctrl+C, Ctrl+Break or the closing of its
// console. Messages for people go to standard error when the program has one, so that
// scripted installs can read them, and into a message box unless the run is unattended or no
// one can see the window station. The service keeps its files beside its program.
class Win32ServiceHost final : public ServiceHost {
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

 private:
  void Show(std::string_view text, unsigned icon) const;

  bool unattended_ = false;
};

}  // namespace korvel::platform::win32
