/*
 * Adapts relay::THicolThread to the ServiceWorker interface. Constructing the adapter constructs
 * the thread, and Terminate and WaitFor pass straight through to it.
 */
#include "service/hicol_worker.h"

#include <utility>

namespace korvel::service {
namespace {

class HicolWorker final : public ServiceWorker {
 public:
  HicolWorker(platform::Platform& platform, relay::WorkerOptions options)
      : thread_(platform, std::move(options)) {}
  void Terminate() override { thread_.Terminate(); }
  void WaitFor() override { thread_.WaitFor(); }

 private:
  relay::THicolThread thread_;
};

}  // namespace

std::unique_ptr<ServiceWorker> StartHicolWorker(platform::Platform& platform,
                                                relay::WorkerOptions options) {
  // The caller owns the running worker from here on.
  return std::make_unique<HicolWorker>(platform, std::move(options));
}

}  // namespace korvel::service
