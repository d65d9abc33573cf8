#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace korvel::platform {

// What the service manager keeps about the service.
struct ServiceDefinition {
  std::string name;         // the name the service manager knows it by
  std::string displayName;  // shown to people
  std::string programPath;  // full path of the executable to start
  // Directories the service writes besides its own (the exchange directories), for a service
  // manager that keeps the rest of the file system read-only for it.
  std::vector<std::string> writableDirectories;
};

// The directories a service manager keeps for a service apart from its program: one for its
// state, one for its configuration.
struct ServiceDirectories {
  std::string state;
  std::string configuration;
};

// The states a service reports to the service manager.
enum class ServiceState {
  StartPending,
  Running,
  PausePending,
  Paused,
  ContinuePending,
  StopPending,
  Stopped,
};

// Reload: a request to read the settings again (SIGHUP); the settings are read once per start.
enum class ControlKind { Stop, Pause, Continue, Interrogate, Shutdown, Custom, Reload };

// One control request; code is the system's own number for it (what a custom request carries).
struct ControlRequest {
  ControlKind kind = ControlKind::Stop;
  int code = 0;
};

// Control requests that reach the running program: from the service manager, or the stop
// requests of a console. Requests are caught from the creation of the channel on, in every
// thread the program creates afterwards; so it is created before any other thread.
class ControlChannel {
 public:
  virtual ~ControlChannel() = default;
  // Blocks until the next request arrives.
  virtual ControlRequest Next() = 0;
  // Queues a request from inside the program; safe from any thread.
  virtual void Post(ControlRequest request) = 0;
};

// The program's link to the service manager that started it.
class ServiceConnection : public ControlChannel {
 public:
  // exitCode counts only with Stopped: 0 for a clean stop, anything else for a failure.
  virtual Status Report(ServiceState state, int exitCode) = 0;
  // The worker has read its settings and built its directory pairs. A manager that waits for
  // this (systemd) counts the start as done only now; for others Running says it all.
  virtual Status ReportReady() { return Ok(); }
  // One line on what the service is doing, for a manager that shows such a line beside the
  // state (systemd's status); others ignore it.
  virtual Status ReportActivity(std::string_view text) {
    (void)text;
    return Ok();
  }
};

// What the service manager does for the program: keeping the service's definition, running
// the service, and talking to the person who started the program.
class ServiceHost {
 public:
  virtual ~ServiceHost() = default;

  // Registers the service; an existing registration is a failure (AlreadyExists).
  virtual Status Install(const ServiceDefinition& definition) = 0;
  // Removes the registration; a missing one is a failure (FileNotFound). A running service is
  // not stopped.
  virtual Status Uninstall(const std::string& name) = 0;

  // Connects the process to the service manager. Fails (with a text saying so) when the
  // program was started by hand rather than by the service manager; the error's subject is then
  // empty. When the manager did start the service but the connection failed afterwards (its
  // control handler could not be registered), the subject is the service's name.
  virtual Result<std::unique_ptr<ServiceConnection>> ConnectService(const std::string& name) = 0;
  // Catches the console's stop requests (interrupt, termination), each delivered as Stop.
  virtual Result<std::unique_ptr<ControlChannel>> CatchConsoleStop() = 0;

  // The directories the service manager gives the service it runs (those it passed to this
  // process, or else those an installed service will get); none where a service keeps its
  // files beside its program.
  virtual std::optional<ServiceDirectories> ManagedDirectories() = 0;

  // Messages for the person who ran the program (a message box, or standard output / error).
  // Once unattended, messages go only where a script reads them (standard output / error),
  // never into a window that waits for a click.
  virtual void SetUnattended() = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  virtual void ShowError(std::string_view text) = 0;
  // One line of progress for a person watching a console run.
  virtual void ConsoleLine(std::string_view text) = 0;
};

// The backend of this build.
std::unique_ptr<ServiceHost> NativeServiceHost();

}  // namespace korvel::platform
