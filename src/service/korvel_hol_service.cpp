/*
 * Holds the module's one worker: ServiceStart creates it through the factory, and ServiceStop
 * terminates it, joins it and releases it.
 */
#include "service/korvel_hol_service.h"

#include <utility>

namespace korvel::service {

TKorvelHOLService::TKorvelHOLService(WorkerFactory createWorker)
    : createWorker_(std::move(createWorker)) {}

TKorvelHOLService::~TKorvelHOLService() = default;

void TKorvelHOLService::ServiceStart(bool& started) {
  WorkerThread = createWorker_();
  started = true;
}

void TKorvelHOLService::ServiceStop(bool& stopped) {
  // A stop with no worker, such as a second stop, still reports stopped.
  if (WorkerThread) {
    WorkerThread->Terminate();
    WorkerThread->WaitFor();
    WorkerThread.reset();
  }
  stopped = true;
}

}  // namespace korvel::service
