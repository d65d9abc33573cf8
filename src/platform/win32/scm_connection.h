#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/service_host.h"
#include "win32/request_queue.h"
#include "win32/win32_api.h"

namespace korvel::platform::win32 {

// The process's link to the service control manager. A dispatcher thread hands the service
// table to StartServiceCtrlDispatcherA; the manager then calls the service's main function on
// a thread of its own, which registers the control handler and waits there until the run is
// over. Control requests reach the handler on the dispatcher thread and are queued for the
// thread that serves them (Next). One connection per process.
class ScmConnection final : public ServiceConnection {
 public:
  // Fails with the system's error when the process was not started by the manager or the
  // handler could not be registered.
  static Result<std::unique_ptr<ScmConnection>> Connect(const std::string& name);
  // Lets the service's main function return and waits for the dispatcher to end.
  ~ScmConnection() override;
  ScmConnection(const ScmConnection&) = delete;
  ScmConnection& operator=(const ScmConnection&) = delete;

  ControlRequest Next() override { return requests_.Pop(); }
  void Post(ControlRequest request) override { requests_.Push(request); }
  // Every report carries the wait hint of 5000 ms; pending states count their check point up.
  Status Report(ServiceState state, int exitCode) override;

 private:
  enum class Stage { Connecting, Connected, DispatcherFailed, HandlerFailed };

  explicit ScmConnection(std::string name) : name_(std::move(name)) {}
  static void WINAPI ServiceMain(DWORD argc, LPSTR* argv);
  static DWORD WINAPI Handler(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);
  void Dispatch();

  std::string name_;
  RequestQueue requests_;
  std::thread dispatcher_;

  std::mutex mutex_;
  std::condition_variable changed_;
  Stage stage_ = Stage::Connecting;  // guarded by mutex_
  OsError failure_;                  // guarded by mutex_
  bool runOver_ = false;             // guarded by mutex_: the main function may return
  bool dispatcherReturned_ = false;  // guarded by mutex_

  SERVICE_STATUS_HANDLE status_ = nullptr;  // set once, before Connect returns
  DWORD checkPoint_ = 0;                    // only the serving thread reports
};

}  // namespace korvel::platform::win32
