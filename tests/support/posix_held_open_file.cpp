/*
 * Opens a file and takes a non-blocking flock on it, exclusive for a writer and shared for a
 * reader, and marks the test failed if either step fails. The destructor's close releases the
 * lock.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/held_open_file.h"

namespace korvel::testing {

HeldOpenFile::HeldOpenFile(const std::string& path, Mode mode) {
  const int fd = ::open(path.c_str(), (mode == Mode::Writer ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  EXPECT_GE(fd, 0) << "cannot open " << path;
  if (fd < 0) return;
  handle_ = fd;
  held_ = ::flock(fd, mode == Mode::Writer ? LOCK_EX | LOCK_NB : LOCK_SH | LOCK_NB) == 0;
  EXPECT_TRUE(held_) << "cannot lock " << path;
}

HeldOpenFile::~HeldOpenFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace korvel::testing
