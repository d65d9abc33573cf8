#include "platform/posix/systemd_service_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>

#include "platform/posix/errno_error.h"
#include "platform/posix/signal_control_channel.h"
#include "platform/posix/systemd_bus.h"
#include "platform/posix/systemd_unit_file.h"

namespace korvel::platform::posix {
namespace {

struct UnitLocation {
  std::string directory;
  bool overridden = false;  // a directory of the caller's choosing: systemd is not involved
};

UnitLocation FindUnitDirectory() {
  const char* override = std::getenv("KORVEL_UNIT_DIR");
  if (override != nullptr && override[0] != '\0') return {override, true};
  return {std::string(kSystemUnitDirectory), false};
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

OsError InvalidArgument() { return ErrnoError(EINVAL); }

// Creates the file only when none exists, so an installed service is never overwritten.
OsError WriteNewFile(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return ErrnoError(errno);
  OsError failure;
  if (::fchmod(fd, 0644) != 0) failure = ErrnoError(errno);
  std::size_t written = 0;
  while (!failure && written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = ErrnoError(errno);
    } else {
      written += static_cast<std::size_t>(n);
    }
  }
  if (!failure && ::fsync(fd) != 0) failure = ErrnoError(errno);
  if (::close(fd) != 0 && !failure) failure = ErrnoError(errno);
  if (failure) ::unlink(path.c_str());
  return failure;
}

void WriteLine(int fd, std::string_view text) {
  std::string line(text);
  line += '\n';
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

// The status systemd shows for each reported state; readiness and stopping in its own words.
const char* NotifyText(ServiceState state) {
  switch (state) {
    case ServiceState::StartPending:
      return "STATUS=Starting";
    case ServiceState::Running:
      return "STATUS=Running";
    case ServiceState::PausePending:
      return "STATUS=Pausing";
    case ServiceState::Paused:
      return "STATUS=Paused";
    case ServiceState::ContinuePending:
      return "STATUS=Continuing";
    case ServiceState::StopPending:
      return "STOPPING=1\nSTATUS=Stopping";
    case ServiceState::Stopped:
      return "STATUS=Stopped";
  }
  return "STATUS=Unknown";
}

OsError Notify(const std::string& text) {
  const int r = sd_notify(0, text.c_str());
  if (r < 0) return ErrnoError(-r);
  if (r == 0) return ErrnoError(ENOTCONN);
  return {};
}

class SystemdConnection final : public ServiceConnection {
 public:
  explicit SystemdConnection(std::unique_ptr<SignalControlChannel> channel)
      : channel_(std::move(channel)) {}

  ControlRequest Next() override { return channel_->Next(); }
  void Post(ControlRequest request) override { channel_->Post(request); }

  OsError Report(ServiceState state, int exitCode) override {
    std::string text = NotifyText(state);
    if (state == ServiceState::Stopped && exitCode != 0) {
      text += " (exit status " + std::to_string(exitCode) + ")";
    }
    return Notify(text);
  }

  // Readiness waits for the worker's settings, so that a start-up failure fails the start.
  Status ReportReady() override {
    if (OsError failure = Notify("READY=1")) return failure;
    return Ok();
  }

  Status ReportActivity(std::string_view text) override {
    if (OsError failure = Notify("STATUS=" + std::string(text))) return failure;
    return Ok();
  }

 private:
  std::unique_ptr<SignalControlChannel> channel_;
};

}  // namespace

OsError SystemdServiceHost::Install(const ServiceDefinition& definition) {
  const std::optional<std::string> fileName = UnitFileName(definition.name);
  const std::optional<std::string> text = UnitFileText(definition);
  if (!fileName || !text) return InvalidArgument();
  const UnitLocation location = FindUnitDirectory();
  const std::string path = JoinPath(location.directory, *fileName);
  if (OsError failure = WriteNewFile(path, *text)) return failure;
  if (location.overridden || !SystemdRuns()) return {};

  OsError failure = SystemdEnableUnit(*fileName);
  if (!failure) failure = SystemdReload();
  if (failure) {
    // Leave nothing half installed, so that the next attempt starts from scratch.
    (void)SystemdDisableUnit(*fileName);
    ::unlink(path.c_str());
    (void)SystemdReload();
  }
  return failure;
}

OsError SystemdServiceHost::Uninstall(const std::string& name) {
  const std::optional<std::string> fileName = UnitFileName(name);
  if (!fileName) return InvalidArgument();
  const UnitLocation location = FindUnitDirectory();
  const std::string path = JoinPath(location.directory, *fileName);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return ErrnoError(errno);
  const bool withSystemd = !location.overridden && SystemdRuns();
  if (withSystemd) {
    if (OsError failure = SystemdDisableUnit(*fileName)) return failure;
  }
  if (::unlink(path.c_str()) != 0) return ErrnoError(errno);
  // A running service goes on running; systemd forgets it once it has stopped.
  if (withSystemd) return SystemdReload();
  return {};
}

std::unique_ptr<ServiceConnection> SystemdServiceHost::ConnectService(const std::string& name,
                                                                      OsError& error) {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  if (socket == nullptr || socket[0] == '\0') {
    error = OsError{OsErrorKind::Other, ENOTCONN,
                    "The service process could not connect to the service manager: it was not "
                    "started by systemd (NOTIFY_SOCKET is not set). Start it with \"systemctl "
                    "start " +
                        name + "\", or run it in the foreground with the switch /CONSOLE"};
    return nullptr;
  }
  // SIGINT counts as a stop too, for a service started through systemd-run in a terminal.
  auto channel = SignalControlChannel::Create({{SIGTERM, ControlKind::Stop},
                                               {SIGINT, ControlKind::Stop},
                                               {SIGTSTP, ControlKind::Pause},
                                               {SIGCONT, ControlKind::Continue},
                                               {SIGHUP, ControlKind::Reload}},
                                              error);
  if (!channel) return nullptr;
  return std::make_unique<SystemdConnection>(std::move(channel));
}

std::unique_ptr<ControlChannel> SystemdServiceHost::CatchConsoleStop(OsError& error) {
  // A closed terminal (SIGHUP) stops the run cleanly as well.
  return SignalControlChannel::Create(
      {{SIGINT, ControlKind::Stop}, {SIGTERM, ControlKind::Stop}, {SIGHUP, ControlKind::Stop}},
      error);
}

void SystemdServiceHost::ShowInformation(std::string_view text) { WriteLine(STDOUT_FILENO, text); }

void SystemdServiceHost::ShowError(std::string_view text) { WriteLine(STDERR_FILENO, text); }

void SystemdServiceHost::ConsoleLine(std::string_view text) { WriteLine(STDERR_FILENO, text); }

}  // namespace korvel::platform::posix

namespace korvel::platform {

std::unique_ptr<ServiceHost> NativeServiceHost() {
  return std::make_unique<posix::SystemdServiceHost>();
}

}  // namespace korvel::platform
