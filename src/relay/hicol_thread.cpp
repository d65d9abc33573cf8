/*
 * Runs one Worker's Execute on a thread started at construction; Terminate passes the request to
 * the worker, and destruction terminates, then joins.
 */
#include "relay/hicol_thread.h"

#include "relay/worker.h"

namespace korvel::relay {

// worker_ is declared before thread_, so it exists before the thread uses it.
THicolThread::THicolThread(platform::Platform& platform, WorkerOptions options)
    : worker_(std::make_unique<Worker>(platform, std::move(options))),
      thread_([worker = worker_.get()] { worker->Execute(); }) {}

THicolThread::~THicolThread() {
  Terminate();
  // Joining before members are destroyed keeps the worker alive while its thread runs.
  WaitFor();
}

void THicolThread::Terminate() { worker_->Terminate(); }

void THicolThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace korvel::relay
