#pragma once

#include <csignal>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "platform/result.h"
#include "platform/service_host.h"

namespace korvel::platform::posix {

// Control requests carried by signals. The signals are blocked in the creating thread (and so
// in every thread created after it) and read from a signalfd; nothing runs in a signal
// handler. Requests posted from inside the program wake the reader through an eventfd.
class SignalControlChannel final : public ControlChannel {
 public:
  using SignalMap = std::vector<std::pair<int, ControlKind>>;

  // Blocks the mapped signals in the calling thread; nothing on failure.
  static Result<std::unique_ptr<SignalControlChannel>> Create(const SignalMap& signals);
  ~SignalControlChannel() override;
  SignalControlChannel(const SignalControlChannel&) = delete;
  SignalControlChannel& operator=(const SignalControlChannel&) = delete;

  ControlRequest Next() override;
  void Post(ControlRequest request) override;

 private:
  SignalControlChannel(SignalMap signals, int signalFd, int eventFd);
  bool TakePosted(ControlRequest& request);
  bool ReadSignal(ControlRequest& request);

  SignalMap signals_;
  int signalFd_;
  int eventFd_;
  std::mutex mutex_;
  std::deque<ControlRequest> posted_;
};

}  // namespace korvel::platform::posix
