/*
 * Merges blocked signals and requests posted from other threads into one stream of control
 * requests. Create blocks the mapped signals and opens a signalfd and an eventfd. Next takes
 * posted requests first, then waits in poll on both descriptors. It returns a mapped signal, or
 * drains the eventfd after a Post and loops to take the queued request.
 */
#include "platform/posix/signal_control_channel.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/errno_error.h"

namespace korvel::platform::posix {

Result<std::unique_ptr<SignalControlChannel>> SignalControlChannel::Create(
    const SignalMap& signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const auto& [signal, kind] : signals) sigaddset(&set, signal);
  // pthread_sigmask returns its error number instead of setting errno. Blocking comes before
  // signalfd so the signals wait to be read rather than take their default action.
  if (const int err = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); err != 0) {
    return ErrnoError(err);
  }
  const int signalFd = ::signalfd(-1, &set, SFD_CLOEXEC);
  if (signalFd < 0) return ErrnoError(errno);
  const int eventFd = ::eventfd(0, EFD_CLOEXEC);
  if (eventFd < 0) {
    // close may change errno, so the eventfd failure is saved first.
    const int err = errno;
    ::close(signalFd);
    return ErrnoError(err);
  }
  return std::unique_ptr<SignalControlChannel>(
      new SignalControlChannel(signals, signalFd, eventFd));
}

SignalControlChannel::SignalControlChannel(SignalMap signals, int signalFd, int eventFd)
    : signals_(std::move(signals)), signalFd_(signalFd), eventFd_(eventFd) {}

// The signals stay blocked: a stop request that arrives while the program winds down must not
// end it before its shut-down work is done.
SignalControlChannel::~SignalControlChannel() {
  ::close(signalFd_);
  ::close(eventFd_);
}

ControlRequest SignalControlChannel::Next() {
  for (;;) {
    ControlRequest request;
    if (TakePosted(request)) return request;
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {eventFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;  // EINTR: look again
    if ((fds[0].revents & POLLIN) != 0 && ReadSignal(request)) return request;
    if ((fds[1].revents & POLLIN) != 0) {
      // Reading resets the eventfd counter to zero, so poll stops reporting it. Several Posts may
      // be pending, and later passes of the loop take them from the queue one by one.
      std::uint64_t count = 0;
      (void)::read(eventFd_, &count, sizeof count);
    }
  }
}

void SignalControlChannel::Post(ControlRequest request) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(request);
  }
  const std::uint64_t one = 1;
  (void)::write(eventFd_, &one, sizeof one);
}

bool SignalControlChannel::TakePosted(ControlRequest& request) {
  std::lock_guard lock(mutex_);
  if (posted_.empty()) return false;
  request = posted_.front();
  posted_.pop_front();
  return true;
}

bool SignalControlChannel::ReadSignal(ControlRequest& request) {
  signalfd_siginfo info{};
  if (::read(signalFd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return false;
  for (const auto& [signal, kind] : signals_) {
    // A signal outside the map yields false, and Next goes back to waiting.
    if (static_cast<std::uint32_t>(signal) == info.ssi_signo) {
      request = ControlRequest{kind, signal};
      return true;
    }
  }
  return false;
}

}  // namespace korvel::platform::posix
