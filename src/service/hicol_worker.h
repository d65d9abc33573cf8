#pragma once

#include <memory>

#include "platform/platform.h"
#include "relay/hicol_thread.h"
#include "service/service_worker.h"

namespace korvel::service {

// Starts the relay worker, THicolThread, as the service's worker.
std::unique_ptr<ServiceWorker> StartHicolWorker(platform::Platform& platform,
                                                relay::WorkerOptions options);

}  // namespace korvel::service
