#include "service/service_run.h"

#include <memory>

#include "util/error.h"
#include "util/protocol.h"

namespace korvel::service {
namespace {

using platform::ControlKind;
using platform::ControlRequest;
using platform::ServiceState;

std::string FailedOn(std::string_view word, std::string_view message) {
  return "Service failed on " + std::string(word) + ": " + std::string(message);
}

class ServiceRun {
 public:
  ServiceRun(platform::ServiceConnection& connection, platform::EventLog& events,
             TKorvelHOLService& module, WorkerMonitor& monitor)
      : connection_(connection), events_(events), module_(module), monitor_(monitor) {}

  int Run() {
    Report(ServiceState::StartPending);
    bool started = false;
    try {
      module_.ServiceStart(started);
    } catch (...) {
      LogError(FailedOn("start", CurrentFailureMessage()));
    }
    if (!started) return Finish(1);
    Report(ServiceState::Running);
    for (;;) {
      const ControlRequest request = connection_.Next();
      const ServiceState before = state_;
      try {
        if (Handle(request)) return Finish(monitor_.WorkerStartupFailed() ? 1 : 0);
      } catch (...) {
        LogError(ControlFailureText(request, CurrentFailureMessage()));
        if (request.kind == ControlKind::Shutdown) return Finish(1);
        Report(before);
      }
    }
  }

 private:
  // True when the request ends the service.
  bool Handle(const ControlRequest& request) {
    switch (request.kind) {
      case ControlKind::Stop: {
        Report(ServiceState::StopPending);
        bool stopped = false;
        module_.ServiceStop(stopped);
        return true;
      }
      case ControlKind::Shutdown:
        // The worker is not asked to stop; it ends with the process.
        Report(ServiceState::StopPending);
        systemShutdown_ = true;
        return true;
      case ControlKind::Pause:
        // Only the service's own status changes; the worker goes on relaying.
        Report(ServiceState::PausePending);
        Report(ServiceState::Paused);
        return false;
      case ControlKind::Continue:
        Report(ServiceState::ContinuePending);
        Report(ServiceState::Running);
        return false;
      case ControlKind::Interrogate:
        Report(state_);
        return false;
      case ControlKind::Custom:
        return false;
      case ControlKind::Reload:
        events_.Information(protocol::kServiceName, kReloadIgnoredText);
        return false;
    }
    return false;
  }

  int Finish(int exitCode) {
    Report(ServiceState::Stopped, exitCode);
    return exitCode;
  }

  void Report(ServiceState state, int exitCode = 0) {
    state_ = state;
    if (const platform::Status reported = connection_.Report(state, exitCode); reported.failed()) {
      LogError(reported.error().description);
    }
  }

  void LogError(const std::string& text) { events_.Error(protocol::kServiceName, text); }

  platform::ServiceConnection& connection_;
  platform::EventLog& events_;
  TKorvelHOLService& module_;
  WorkerMonitor& monitor_;
  ServiceState state_ = ServiceState::StartPending;

 public:
  // The run ended for a system shutdown.
  bool SystemShutdown() const { return systemShutdown_; }

 private:
  bool systemShutdown_ = false;
};

}  // namespace

std::string ControlFailureText(const ControlRequest& request, std::string_view message) {
  switch (request.kind) {
    case ControlKind::Stop:
      return FailedOn("stop", message);
    case ControlKind::Pause:
      return FailedOn("pause", message);
    case ControlKind::Continue:
      return FailedOn("continue", message);
    case ControlKind::Interrogate:
      return FailedOn("interrogate", message);
    case ControlKind::Shutdown:
      return FailedOn("shutdown", message);
    case ControlKind::Reload:
      return FailedOn("reload", message);
    case ControlKind::Custom:
      break;
  }
  return "Service failed in custom message(" + std::to_string(request.code) +
         "): " + std::string(message);
}

int RunAsService(platform::ServiceHost& host, platform::EventLog& events,
                 const std::string& executableFileName, TKorvelHOLService& module,
                 WorkerMonitor& monitor, const std::function<void(int)>& endProcess) {
  platform::Result<std::unique_ptr<platform::ServiceConnection>> connected =
      host.ConnectService(std::string(protocol::kServiceName));
  if (connected.failed()) {
    // Started by hand there is no service to speak of, so the entry goes under the program's
    // name, and the person who started it reads it too; a failure after the manager started
    // the service goes under the service's name.
    const platform::OsError& error = connected.error();
    const bool byHand = error.subject.empty();
    events.Error(byHand ? executableFileName : std::string(protocol::kServiceName),
                 error.description);
    if (byHand) host.ConsoleLine(error.description);
    return 1;
  }
  const std::unique_ptr<platform::ServiceConnection> connection = std::move(connected).value();
  const MonitorAttachment attachment(monitor, *connection, connection.get());
  ServiceRun run(*connection, events, module, monitor);
  const int exitCode = run.Run();
  // On a system shutdown the process ends here, and the worker with it, in the middle of
  // whatever it did: no rest of the pass, no shut-down work after "stopped" was reported.
  // What was in flight is answered by the recovery of the next start.
  if (run.SystemShutdown()) endProcess(exitCode);
  return exitCode;
}

}  // namespace korvel::service
