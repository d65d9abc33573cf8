#include "win32/scm_connection.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "win32/win32_error.h"

namespace korvel::platform::win32 {
namespace {

// The service's main function has no context argument: it finds its connection here.
std::atomic<ScmConnection*> gConnection{nullptr};

// The process outlives a user's logoff: only the service control manager ends it.
BOOL WINAPI IgnoreLogoff(DWORD event) { return event == CTRL_LOGOFF_EVENT ? TRUE : FALSE; }

DWORD StateCode(ServiceState state) {
  switch (state) {
    case ServiceState::StartPending:
      return SERVICE_START_PENDING;
    case ServiceState::Running:
      return SERVICE_RUNNING;
    case ServiceState::PausePending:
      return SERVICE_PAUSE_PENDING;
    case ServiceState::Paused:
      return SERVICE_PAUSED;
    case ServiceState::ContinuePending:
      return SERVICE_CONTINUE_PENDING;
    case ServiceState::StopPending:
      return SERVICE_STOP_PENDING;
    case ServiceState::Stopped:
      return SERVICE_STOPPED;
  }
  return SERVICE_STOPPED;
}

bool IsPending(ServiceState state) {
  return state == ServiceState::StartPending || state == ServiceState::PausePending ||
         state == ServiceState::ContinuePending || state == ServiceState::StopPending;
}

ControlRequest RequestFor(DWORD control) {
  ControlRequest request;
  request.code = static_cast<int>(control);
  switch (control) {
    case SERVICE_CONTROL_STOP:
      request.kind = ControlKind::Stop;
      break;
    case SERVICE_CONTROL_PAUSE:
      request.kind = ControlKind::Pause;
      break;
    case SERVICE_CONTROL_CONTINUE:
      request.kind = ControlKind::Continue;
      break;
    case SERVICE_CONTROL_INTERROGATE:
      request.kind = ControlKind::Interrogate;
      break;
    case SERVICE_CONTROL_SHUTDOWN:
      request.kind = ControlKind::Shutdown;
      break;
    default:
      request.kind = ControlKind::Custom;
      break;
  }
  return request;
}

}  // namespace

Result<std::unique_ptr<ScmConnection>> ScmConnection::Connect(const std::string& name) {
  std::unique_ptr<ScmConnection> connection(new ScmConnection(name));
  ScmConnection* expected = nullptr;
  if (!gConnection.compare_exchange_strong(expected, connection.get())) {
    return Win32Error(ERROR_SERVICE_ALREADY_RUNNING, name);
  }
  ::SetConsoleCtrlHandler(&IgnoreLogoff, TRUE);
  connection->dispatcher_ = std::thread([c = connection.get()] { c->Dispatch(); });
  std::unique_lock lock(connection->mutex_);
  connection->changed_.wait(lock, [&] { return connection->stage_ != Stage::Connecting; });
  if (connection->stage_ != Stage::Connected) {
    // Started by hand the failure names nothing; a failure after the manager started the
    // service (its control handler) names the service.
    OsError error = connection->failure_;
    lock.unlock();
    return error;  // the destructor lets the dispatcher thread go
  }
  return connection;
}

ScmConnection::~ScmConnection() {
  std::unique_lock lock(mutex_);
  runOver_ = true;
  changed_.notify_all();
  // The dispatcher returns once the service has reported that it stopped and its main
  // function has returned. A run that could not report so much is not waited for forever:
  // the process ends anyway.
  const bool returned =
      changed_.wait_for(lock, std::chrono::seconds(30), [&] { return dispatcherReturned_; });
  lock.unlock();
  if (returned) {
    dispatcher_.join();
  } else {
    dispatcher_.detach();
  }
  gConnection.store(nullptr);
}

void ScmConnection::Dispatch() {
  SERVICE_TABLE_ENTRYA table[] = {{name_.data(), &ScmConnection::ServiceMain}, {nullptr, nullptr}};
  const BOOL dispatched = ::StartServiceCtrlDispatcherA(table);
  const OsError error = dispatched ? OsError{} : LastError();
  std::lock_guard lock(mutex_);
  if (stage_ == Stage::Connecting) {
    // Started by hand, not by the service control manager.
    stage_ = Stage::DispatcherFailed;
    failure_ = error.failed() ? error : Win32Error(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
  }
  dispatcherReturned_ = true;
  changed_.notify_all();
}

void WINAPI ScmConnection::ServiceMain(DWORD /*argc*/, LPSTR* /*argv*/) {
  ScmConnection* connection = gConnection.load();
  if (connection == nullptr) return;
  const SERVICE_STATUS_HANDLE status = ::RegisterServiceCtrlHandlerExA(
      connection->name_.c_str(), &ScmConnection::Handler, connection);
  OsError error = status == nullptr ? LastError() : OsError{};
  std::unique_lock lock(connection->mutex_);
  if (status == nullptr) {
    // The manager did start the service: the failure concerns it, not a program run by hand.
    error.subject = connection->name_;
    connection->stage_ = Stage::HandlerFailed;
    connection->failure_ = error;
    connection->changed_.notify_all();
    return;
  }
  connection->status_ = status;
  connection->stage_ = Stage::Connected;
  connection->changed_.notify_all();
  connection->changed_.wait(lock, [&] { return connection->runOver_; });
}

DWORD WINAPI ScmConnection::Handler(DWORD control, DWORD /*eventType*/, LPVOID /*eventData*/,
                                    LPVOID context) {
  // Every code is accepted; the serving thread ignores those it has no use for.
  static_cast<ScmConnection*>(context)->requests_.Push(RequestFor(control));
  return NO_ERROR;
}

Status ScmConnection::Report(ServiceState state, int exitCode) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = StateCode(state);
  // Nothing is accepted while the start is pending or once the service has stopped.
  if (state != ServiceState::StartPending && state != ServiceState::Stopped) {
    status.dwControlsAccepted =
        SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;
  }
  if (state == ServiceState::Stopped && exitCode != 0) {
    status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
    status.dwServiceSpecificExitCode = static_cast<DWORD>(exitCode);
  }
  checkPoint_ = IsPending(state) ? checkPoint_ + 1 : 0;
  status.dwCheckPoint = checkPoint_;
  status.dwWaitHint = 5000;
  if (!::SetServiceStatus(status_, &status)) return LastError(name_);
  return Ok();
}

}  // namespace korvel::platform::win32
