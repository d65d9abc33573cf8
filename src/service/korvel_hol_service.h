#pragma once

#include <memory>

#include "service/service_worker.h"

namespace korvel::service {

// The service module: starts the one worker when the service starts and stops it when the
// service stops. Both handlers run on the thread that serves the service manager's requests.
class TKorvelHOLService {
 public:
  explicit TKorvelHOLService(WorkerFactory createWorker);
  ~TKorvelHOLService();
  TKorvelHOLService(const TKorvelHOLService&) = delete;
  TKorvelHOLService& operator=(const TKorvelHOLService&) = delete;

  // Creates the worker, which starts running at once, and reports the service started.
  void ServiceStart(bool& started);
  // Asks the worker to terminate, waits for its end without a time limit, releases it and
  // reports the service stopped.
  void ServiceStop(bool& stopped);

  bool HasWorker() const { return WorkerThread != nullptr; }

 private:
  WorkerFactory createWorker_;
  // The worker between ServiceStart and ServiceStop; none before and after.
  std::unique_ptr<ServiceWorker> WorkerThread;
};

}  // namespace korvel::service
