#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace korvel::testing {

// A unix datagram socket bound to a path, standing in for systemd's notification socket.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path);
  ~NotifySocket();
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  // Receives until a message holds text; false when none does within limit. Every message
  // received is kept in seen().
  bool AwaitMessageWith(const std::string& text, std::chrono::milliseconds limit);
  const std::vector<std::string>& seen() const { return seen_; }

 private:
  int fd_ = -1;
  std::vector<std::string> seen_;
};

}  // namespace korvel::testing
