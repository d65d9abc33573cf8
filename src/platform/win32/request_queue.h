#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/service_host.h"
#include "win32/win32_backend_only.h"

namespace korvel::platform::win32 {

// Control requests handed from the threads the system calls back on to the one thread that
// serves them.
class RequestQueue {
 public:
  void Push(ControlRequest request) {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    ready_.notify_one();
  }
  ControlRequest Pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !requests_.empty(); });
    const ControlRequest request = requests_.front();
    requests_.pop_front();
    return request;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ControlRequest> requests_;
};

}  // namespace korvel::platform::win32
