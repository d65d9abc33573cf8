#include "win32/win32_service_host.h"

#include <string>
#include <utility>

#include "platform/platform.h"
#include "win32/console_stop_channel.h"
#include "win32/scm_connection.h"
#include "win32/win32_api.h"
#include "win32/win32_error.h"
#include "win32/event_source_registration.h"

namespace korvel::platform::win32 {
namespace {

// Closes a service control manager handle when it goes out of scope.
class ScHandle {
 public:
  explicit ScHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ScHandle() {
    if (handle_ != nullptr) ::CloseServiceHandle(handle_);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  SC_HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

// The caption of the message boxes: the program's file name without its extension.
std::string Caption() {
  std::string name = ExecutablePath();
  const std::size_t slash = name.find_last_of("\\:");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name.empty() ? "korvelholsvc" : name;
}

// Writes text and a line break to standard error when the program has one.
void ToStandardError(std::string_view text) {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  const std::string line = std::string(text) + "\r\n";
  DWORD written = 0;
  ::WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Whether a person can see windows of this process: a service, or a program started by one,
// runs on a window station that no one sees, where a message box would wait for ever.
bool OnVisibleWindowStation() {
  const HWINSTA station = ::GetProcessWindowStation();
  if (station == nullptr) return false;
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (!::GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof flags, &needed)) {
    return false;
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

void Win32ServiceHost::Show(std::string_view text, unsigned icon) const {
  ToStandardError(text);
  if (unattended_ || !OnVisibleWindowStation()) return;
  const std::string message(text);
  ::MessageBoxA(nullptr, message.c_str(), Caption().c_str(), MB_OK | MB_SETFOREGROUND | icon);
}

Status Win32ServiceHost::Install(const ServiceDefinition& definition) {
  const ScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager.valid()) return LastError(definition.name);
  // The program path in quotes, so that a path with blanks names one file.
  const std::string command = "\"" + definition.programPath + "\"";
  const ScHandle service(::CreateServiceA(
      manager.get(), definition.name.c_str(), definition.displayName.c_str(), SERVICE_ALL_ACCESS,
      SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, command.c_str(), nullptr,
      nullptr, nullptr, nullptr, nullptr));
  if (!service.valid()) return LastError(definition.name);
  // The event viewer finds the entries' texts in the program's message table.
  if (const Status source = AddEventSource(definition.name, definition.programPath);
      source.failed()) {
    ::DeleteService(service.get());  // leave nothing half installed
    return source.error();
  }
  return Ok();
}

Status Win32ServiceHost::Uninstall(const std::string& name) {
  const ScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager.valid()) return LastError(name);
  const ScHandle service(::OpenServiceA(manager.get(), name.c_str(), SERVICE_ALL_ACCESS));
  if (!service.valid()) return LastError(name);
  // A running service is not stopped: the system removes it once it stops.
  if (!::DeleteService(service.get())) return LastError(name);
  if (const Status source = RemoveEventSource(name); source.failed()) return source.error();
  return Ok();
}

Result<std::unique_ptr<ServiceConnection>> Win32ServiceHost::ConnectService(
    const std::string& name) {
  Result<std::unique_ptr<ScmConnection>> connection = ScmConnection::Connect(name);
  if (connection.failed()) return connection.error();
  return std::unique_ptr<ServiceConnection>(std::move(connection).value());
}

Result<std::unique_ptr<ControlChannel>> Win32ServiceHost::CatchConsoleStop() {
  Result<std::unique_ptr<ConsoleStopChannel>> channel = ConsoleStopChannel::Create();
  if (channel.failed()) return channel.error();
  return std::unique_ptr<ControlChannel>(std::move(channel).value());
}

std::optional<ServiceDirectories> Win32ServiceHost::ManagedDirectories() { return std::nullopt; }

void Win32ServiceHost::SetUnattended() { unattended_ = true; }

void Win32ServiceHost::ShowInformation(std::string_view text) { Show(text, MB_ICONINFORMATION); }

void Win32ServiceHost::ShowError(std::string_view text) { Show(text, MB_ICONERROR); }

void Win32ServiceHost::ConsoleLine(std::string_view text) { ToStandardError(text); }

}  // namespace korvel::platform::win32

namespace korvel::platform {

std::unique_ptr<ServiceHost> NativeServiceHost() {
  return std::make_unique<win32::Win32ServiceHost>();
}

}  // namespace korvel::platform
