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

// The first directory of a list that systemd passes in an environment variable ("a:b" when
// a unit names several); fallback when it passed none.
std::string GivenDirectory(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  if (value == nullptr || value[0] == '\0') return fallback;
  const std::string list(value);
  return list.substr(0, list.find(':'));
}

OsError InvalidArgument(const std::string& name) { return ErrnoError(EINVAL, name); }

// Creates the file only when none exists, so an installed service is never overwritten.
Status WriteNewFile(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return ErrnoError(errno, path);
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
  if (!failure) return Ok();
  ::unlink(path.c_str());
  failure.subject = path;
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

Status Notify(const std::string& text) {
  const int r = sd_notify(0, text.c_str());
  if (r < 0) return ErrnoError(-r);
  if (r == 0) return ErrnoError(ENOTCONN);
  return Ok();
}

class SystemdConnection final : public ServiceConnection {
 public:
  explicit SystemdConnection(std::unique_ptr<SignalControlChannel> channel)
      : channel_(std::move(channel)) {}

  ControlRequest Next() override { return channel_->Next(); }
  void Post(ControlRequest request) override { channel_->Post(request); }

  Status Report(ServiceState state, int exitCode) override {
    std::string text = NotifyText(state);
    if (state == ServiceState::Stopped && exitCode != 0) {
      text += " (exit status " + std::to_string(exitCode) + ")";
    }
    return Notify(text);
  }

  // Readiness waits for the worker's settings, so that a start-up failure fails the start.
  Status ReportReady() override {
    return Notify("READY=1");
  }

  Status ReportActivity(std::string_view text) override {
    return Notify("STATUS=" + std::string(text));
  }

 private:
  std::unique_ptr<SignalControlChannel> channel_;
};

}  // namespace

Status SystemdServiceHost::Install(const ServiceDefinition& definition) {
  const std::optional<std::string> fileName = UnitFileName(definition.name);
  const std::optional<std::string> text = UnitFileText(definition);
  if (!fileName || !text) return InvalidArgument(definition.name);
  const UnitLocation location = FindUnitDirectory();
  const std::string path = JoinPath(location.directory, *fileName);
  if (Status written = WriteNewFile(path, *text); written.failed()) return written;
  if (location.overridden || !SystemdRuns()) return Ok();

  Status enabled = SystemdEnableUnit(*fileName);
  if (enabled.ok()) enabled = SystemdReload();
  if (enabled.failed()) {
    // Leave nothing half installed, so that the next attempt starts from scratch.
    IgnoreFailure(SystemdDisableUnit(*fileName));
    ::unlink(path.c_str());
    IgnoreFailure(SystemdReload());
  }
  return enabled;
}

Status SystemdServiceHost::Uninstall(const std::string& name) {
  const std::optional<std::string> fileName = UnitFileName(name);
  if (!fileName) return InvalidArgument(name);
  const UnitLocation location = FindUnitDirectory();
  const std::string path = JoinPath(location.directory, *fileName);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return ErrnoError(errno, path);
  const bool withSystemd = !location.overridden && SystemdRuns();
  if (withSystemd) {
    if (Status disabled = SystemdDisableUnit(*fileName); disabled.failed()) return disabled;
  }
  if (::unlink(path.c_str()) != 0) return ErrnoError(errno, path);
  // A running service goes on running; systemd forgets it once it has stopped.
  if (withSystemd) return SystemdReload();
  return Ok();
}

Result<std::unique_ptr<ServiceConnection>> SystemdServiceHost::ConnectService(
    const std::string& name) {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  if (socket == nullptr || socket[0] == '\0') {
    return OsError{OsErrorKind::Other, ENOTCONN,
                    "The service process could not connect to the service manager: it was not "
                    "started by systemd (NOTIFY_SOCKET is not set). Start it with \"systemctl "
                    "start " +
                        name + "\", or run it in the foreground with the switch /CONSOLE",
                   {}};  // no subject: started by hand, not a failure of the service
  }
  // SIGINT counts as a stop too, for a service started through systemd-run in a terminal.
  auto channel = SignalControlChannel::Create({{SIGTERM, ControlKind::Stop},
                                               {SIGINT, ControlKind::Stop},
                                               {SIGTSTP, ControlKind::Pause},
                                               {SIGCONT, ControlKind::Continue},
                                               {SIGHUP, ControlKind::Reload}});
  if (channel.failed()) return channel.error();
  return std::unique_ptr<ServiceConnection>(
      std::make_unique<SystemdConnection>(std::move(channel).value()));
}

Result<std::unique_ptr<ControlChannel>> SystemdServiceHost::CatchConsoleStop() {
  // A closed terminal (SIGHUP) stops the run cleanly as well.
  auto channel = SignalControlChannel::Create(
      {{SIGINT, ControlKind::Stop}, {SIGTERM, ControlKind::Stop}, {SIGHUP, ControlKind::Stop}});
  if (channel.failed()) return channel.error();
  return std::unique_ptr<ControlChannel>(std::move(channel).value());
}

// systemd passes the directories of StateDirectory= and ConfigurationDirectory= to the
// service; outside the service (at /INSTALL), they are the ones the unit file asks for.
std::optional<ServiceDirectories> SystemdServiceHost::ManagedDirectories() {
  return ServiceDirectories{
      GivenDirectory("STATE_DIRECTORY",
                     std::string(kStateRoot) + std::string(kServiceDirectoryName)),
      GivenDirectory("CONFIGURATION_DIRECTORY",
                     std::string(kConfigurationRoot) + std::string(kServiceDirectoryName))};
}

// Messages go to standard output and error anyway.
void SystemdServiceHost::SetUnattended() {}

void SystemdServiceHost::ShowInformation(std::string_view text) { WriteLine(STDOUT_FILENO, text); }

void SystemdServiceHost::ShowError(std::string_view text) { WriteLine(STDERR_FILENO, text); }

void SystemdServiceHost::ConsoleLine(std::string_view text) { WriteLine(STDERR_FILENO, text); }

}  // namespace korvel::platform::posix

namespace korvel::platform {

std::unique_ptr<ServiceHost> NativeServiceHost() {
  return std::make_unique<posix::SystemdServiceHost>();
}

}  // namespace korvel::platform
