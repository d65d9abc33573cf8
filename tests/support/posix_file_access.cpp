/*
 * Test helpers for files on POSIX. OnlyOwnerCanAccess checks that a path's mode bits are exactly
 * owner read and write. RemoveTree clears the immutable and append-only attributes on the regular
 * files of a tree, then deletes the tree and ignores every error.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

#include "support/file_access.h"

namespace korvel::testing {

namespace fs = std::filesystem;

bool OnlyOwnerCanAccess(const std::string& path) {
  return (fs::status(path).permissions() & fs::perms::all) ==
         (fs::perms::owner_read | fs::perms::owner_write);
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  for (fs::recursive_directory_iterator it(path, ignored), end; !ignored && it != end;
       it.increment(ignored)) {
    if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    int flags = 0;
    constexpr int kMarks = FS_IMMUTABLE_FL | FS_APPEND_FL;
    // Linux refuses to delete a file marked immutable or append-only, so the marks are cleared
    // before remove_all. A failing ioctl leaves the file as it was.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & kMarks) != 0) {
      flags &= ~kMarks;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
  }
  fs::remove_all(path, ignored);
}

}  // namespace korvel::testing
