#pragma once

#include "platform/service_host.h"
#include "service/korvel_hol_service.h"
#include "service/worker_monitor.h"

namespace korvel::service {

// Runs the worker in the foreground: starts it as the service's start handler does, waits for
// the console's stop request (interrupt or termination), then stops it as the stop handler
// does. Returns 0, or 1 when the start failed or the worker's start-up failed (the run then
// ends by itself once the worker has ended).
int RunInConsole(platform::ServiceHost& host, TKorvelHOLService& module, WorkerMonitor& monitor);

}  // namespace korvel::service
