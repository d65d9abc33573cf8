#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/change_watch.h"
#include "platform/platform.h"
#include "relay/service_home.h"
#include "relay/worker_events.h"

namespace korvel::relay {

// What the worker tells its owner besides the error file.
class WorkerObserver {
 public:
  virtual ~WorkerObserver() = default;
  // One line for each thing the worker does (a request's transition, a pass's failure).
  virtual void Trace(std::string_view line) { (void)line; }
  // Start-up failed with this message (also in the error file); the worker has ended.
  virtual void StartupFailed(const std::string& message) { (void)message; }
  // The error file could not be written; failure is what was to be written.
  virtual void ErrorFileUnwritable(const std::string& failure, const std::string& writeError) {
    (void)failure;
    (void)writeError;
  }
  // Something an administrator should change, found at start (an exchange directory open to
  // every account); the relay goes on.
  virtual void Warning(const std::string& message) { (void)message; }
  // Start-up is done: the settings are read and the directory pairs built.
  virtual void Started(const WorkerSettings& settings, const std::vector<DirectoryPair>& pairs) {
    (void)settings;
    (void)pairs;
  }
  // A request changed hands (queued, taken, started, answered, published, timed out).
  virtual void Handover(const RequestHandover& handover) { (void)handover; }
  // A pass has ended, completed or cut short by a failure (already in the error file).
  virtual void PassEnded(const PassReport& report) { (void)report; }
  // The shut-down work is done.
  virtual void Stopped() {}
};

struct WorkerOptions {
  ServiceHome home;                    // where the child program, settings and state lie
  WorkerObserver* observer = nullptr;  // may be null
  // Opens the machine-wide environment store named by the settings (empty: the default).
  std::function<std::unique_ptr<platform::MachineEnvironment>(const std::string&)>
      openMachineEnvironment = platform::OpenMachineEnvironment;
  // Opens the change notifications that WAKEONCHANGE waits for.
  std::function<platform::Result<std::unique_ptr<platform::ChangeWatch>>()> openChangeWatch =
      platform::OpenChangeWatch;
};

class Worker;

// The one worker of the service: starts running its body when constructed, relays requests
// pass after pass until asked to terminate, then does its shut-down work.
class THicolThread {
 public:
  THicolThread(platform::Platform& platform, WorkerOptions options);
  // Asks the body to terminate and waits for it when it still runs.
  ~THicolThread();
  THicolThread(const THicolThread&) = delete;
  THicolThread& operator=(const THicolThread&) = delete;

  // Sets the terminate request; the body looks at it before each pass.
  void Terminate();
  // Waits, without a time limit, until the body has returned.
  void WaitFor();

 private:
  std::unique_ptr<Worker> worker_;
  std::thread thread_;
};

}  // namespace korvel::relay
