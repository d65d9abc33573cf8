#pragma once

#include <memory>

#include "platform/service_host.h"
#include "win32/handle.h"
#include "win32/request_queue.h"

namespace korvel::platform::win32 {

// The stop requests of a console: Ctrl+C and Ctrl+Break, and the closing of the console, a
// logoff or a shutdown, each delivered as Stop. For the last three the system ends the
// process as soon as the handler returns, so the handler waits (as long as the system lets
// it) until the channel is gone, that is, until the run has done its shut-down work. One
// channel per process.
class ConsoleStopChannel final : public ControlChannel {
 public:
  static Result<std::unique_ptr<ConsoleStopChannel>> Create();
  ~ConsoleStopChannel() override;
  ConsoleStopChannel(const ConsoleStopChannel&) = delete;
  ConsoleStopChannel& operator=(const ConsoleStopChannel&) = delete;

  ControlRequest Next() override { return requests_.Pop(); }
  void Post(ControlRequest request) override { requests_.Push(request); }

 private:
  explicit ConsoleStopChannel(Handle runOver) : runOver_(std::move(runOver)) {}
  static BOOL WINAPI OnConsoleEvent(DWORD event);

  RequestQueue requests_;
  Handle runOver_;  // manual-reset event, set when the channel goes
};

}  // namespace korvel::platform::win32
