#pragma once

#include <functional>
#include <memory>

namespace korvel::service {

// What the service module needs of its worker: it runs from its creation on, and it can be
// asked to terminate and waited for.
class ServiceWorker {
 public:
  virtual ~ServiceWorker() = default;
  virtual void Terminate() = 0;
  virtual void WaitFor() = 0;
};

// Creates and starts the worker.
using WorkerFactory = std::function<std::unique_ptr<ServiceWorker>()>;

}  // namespace korvel::service
