/*
 * Runs the service module in the foreground: it catches the console stop signals, starts the
 * module, waits for a stop control, then stops the module and turns the outcome into an exit code.
 */
#include "service/console_run.h"

#include <exception>
#include <memory>
#include <string>

#include "util/protocol.h"
#include "util/system_error.h"

namespace korvel::service {

int RunInConsole(platform::ServiceHost& host, TKorvelHOLService& module, WorkerMonitor& monitor) {
  // Before the worker exists, so that no thread of the program takes the stop signals.
  platform::Result<std::unique_ptr<platform::ControlChannel>> caught = host.CatchConsoleStop();
  if (caught.failed()) {
    host.ShowError(util::SystemErrorMessage(caught.error()));
    return 1;
  }
  const std::unique_ptr<platform::ControlChannel> channel = std::move(caught).value();
  // The attachment lives until the function returns, linking the monitor to the channel for the
  // whole run.
  const MonitorAttachment attachment(monitor, *channel);
  bool started = false;
  try {
    module.ServiceStart(started);
  } catch (const std::exception& e) {
    host.ConsoleLine("Service failed on start: " + std::string(e.what()));
  }
  // A start that throws also leaves started false, so it ends here with exit code 1.
  if (!started) return 1;
  host.ConsoleLine(std::string(protocol::kDisplayName) +
                   " started in the foreground; interrupt (Ctrl+C) or terminate to stop");

  // Controls other than Stop are read and dropped.
  while (channel->Next().kind != platform::ControlKind::Stop) {
  }
  host.ConsoleLine("Stopping");
  bool stopped = false;
  try {
    module.ServiceStop(stopped);
  } catch (const std::exception& e) {
    host.ConsoleLine("Service failed on stop: " + std::string(e.what()));
    return 1;
  }
  host.ConsoleLine("Stopped");
  // A clean stop still exits with 1 when the monitor saw the worker fail to start.
  return monitor.WorkerStartupFailed() ? 1 : 0;
}

}  // namespace korvel::service
