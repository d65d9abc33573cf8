#include "platform/posix/held_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/errno_error.h"

namespace korvel::platform::posix {
namespace {

// Gives `from` the name `to` unless `to` exists; the open descriptor and its lock move along.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

std::unique_ptr<HeldFile> HeldFile::CreateNew(const std::string& path, OsError* error) {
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
    if (error != nullptr) *error = ErrnoError(err);
    return nullptr;
  }
  return std::unique_ptr<HeldFile>(new HeldFile(fd));
}

HeldFile::~HeldFile() { ::close(fd_); }

OsError HeldFile::Append(std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoError(errno);
    }
    if (n == 0) return ErrnoError(EIO);
    written += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace korvel::platform::posix
