#include "platform/posix/held_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/errno_error.h"
#include "platform/posix/fd_io.h"

namespace korvel::platform::posix {
Result<std::unique_ptr<platform::HeldFile>> HeldFile::CreateNew(const std::string& path) {
  // Created and locked under a passing name first, so that no one can take the file under
  // its real name before the lock is in place.
  std::string passing = path + ".held-XXXXXX";
  const int fd = ::mkostemp(passing.data(), O_CLOEXEC);
  int err = fd < 0 ? errno : 0;
  if (err == 0 && ::fchmod(fd, 0644) != 0) err = errno;
  if (err == 0 && ::flock(fd, LOCK_EX) != 0) err = errno;
  if (err == 0) err = RenameNoReplace(passing, path);
  if (err != 0) {
    if (fd >= 0) {
      ::unlink(passing.c_str());
      ::close(fd);
    }
    return ErrnoError(err, path);
  }
  return std::unique_ptr<platform::HeldFile>(new HeldFile(fd));
}

HeldFile::~HeldFile() { ::close(fd_); }

Status HeldFile::Append(std::string_view bytes) { return WriteAll(fd_, bytes); }

}  // namespace korvel::platform::posix

namespace korvel::platform {

Result<std::unique_ptr<HeldFile>> CreateHeldFile(const std::string& path) {
  return posix::HeldFile::CreateNew(path);
}

}  // namespace korvel::platform
