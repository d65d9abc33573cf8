#pragma once

#include <functional>
#include <string>

#include "platform/event_log.h"
#include "platform/service_host.h"
#include "service/korvel_hol_service.h"
#include "service/worker_monitor.h"

namespace korvel::service {

// Runs the service under the service manager: connects, reports start-pending, calls
// ServiceStart, reports running and serves control requests until a stop. Returns the exit
// code: 0 after a clean stop, 1 when the program was not started by the service manager,
// when ServiceStart failed or when the worker's start-up failed. Entries go to the event log
// under the service name, or under executableFileName when there is no service to speak of
// (then also to the console). The worker's readiness and status reach the service manager.
// On a system shutdown the run reports "stopped" and then calls endProcess, which does not
// return: the worker is neither stopped nor waited for.
int RunAsService(platform::ServiceHost& host, platform::EventLog& events,
                 const std::string& executableFileName, TKorvelHOLService& module,
                 WorkerMonitor& monitor, const std::function<void(int)>& endProcess);

// The information entry for a request to read the settings again, which is ignored.
inline constexpr std::string_view kReloadIgnoredText =
    "A request to read the settings again was ignored: they are read once at each start. "
    "Restart the service to apply a change";

// Text of the entry for a failure raised while handling a request: "start", "stop", "pause",
// "continue", "interrogate", "shutdown", or a custom code.
std::string ControlFailureText(const platform::ControlRequest& request, std::string_view message);

}  // namespace korvel::service
