#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace korvel::platform::posix {

// Closes a descriptor when it goes out of scope; closing also drops its flock.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset();

 private:
  int fd_ = -1;
};

// Writes every byte, resuming after interruptions and partial writes.
Status WriteAll(int fd, std::string_view bytes);

// Gives `from` (relative to fromDir) the name `to` (relative to toDir) unless `to` exists; on
// file systems without RENAME_NOREPLACE, link + unlink refuses an existing target just as
// well. 0 or the errno of the failure.
int RenameNoReplaceAt(int fromDir, const char* from, int toDir, const char* to);
// The same relative to the current directory.
int RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace korvel::platform::posix
