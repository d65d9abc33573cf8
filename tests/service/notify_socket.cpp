/*
 * Receives datagrams on a unix socket bound to a given path. AwaitMessageWith polls until one
 * message contains the wanted text or the time limit passes, and keeps every message it receives.
 */
#include "notify_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace korvel::testing {

NotifySocket::NotifySocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating null, so a path of sizeof sun_path bytes or more is
  // refused; the memcpy below copies that null too.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind the notification socket: " +
                             std::string(std::strerror(errno)));
  }
}

NotifySocket::~NotifySocket() {
  if (fd_ >= 0) ::close(fd_);
}

bool NotifySocket::AwaitMessageWith(const std::string& text, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd entry{fd_, POLLIN, 0};
    // The remaining time is worked out again on each round; a spent limit, a timeout or a poll
    // error all end the wait with false.
    if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // A failed recv stores nothing and goes back to polling within the same deadline.
    if (n < 0) continue;
    seen_.emplace_back(buffer, static_cast<std::size_t>(n));
    if (seen_.back().find(text) != std::string::npos) return true;
  }
}

}  // namespace korvel::testing
