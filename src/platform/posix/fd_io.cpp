/*
 * Small descriptor helpers. Fd owns a descriptor and closes it once. WriteAll repeats write until
 * every byte is out. The rename helpers give a file a new name without overwriting an existing
 * target.
 */
#include "platform/posix/fd_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/errno_error.h"

namespace korvel::platform::posix {

void Fd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status WriteAll(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoError(errno);
    }
    // Zero bytes written for a nonempty request would loop forever, so it is reported as EIO.
    if (n == 0) return ErrnoError(EIO);
    written += static_cast<std::size_t>(n);
  }
  return Ok();
}

int RenameNoReplaceAt(int fromDir, const char* from, int toDir, const char* to) {
  if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
  // Only EINVAL and ENOSYS, meaning the flag or call is not supported, fall back to link and
  // unlink; EEXIST and every other failure return as they are.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::linkat(fromDir, from, toDir, to, 0) != 0) return errno;
  ::unlinkat(fromDir, from, 0);
  return 0;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  return RenameNoReplaceAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

}  // namespace korvel::platform::posix
