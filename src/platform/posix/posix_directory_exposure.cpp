/*
 * Reports whether a path is itself a symbolic link and whether it is a directory that any account
 * may write.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/directory_exposure.h"
#include "platform/posix/errno_error.h"

namespace korvel::platform {

Result<DirectoryExposure> InspectDirectory(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  struct stat info {};
  if (::lstat(trimmed.c_str(), &info) != 0) return posix::ErrnoError(errno, path);
  DirectoryExposure exposure;
  exposure.isLink = S_ISLNK(info.st_mode);
  exposure.writableByEveryone = S_ISDIR(info.st_mode) && (info.st_mode & S_IWOTH) != 0;
  return exposure;
}

}  // namespace korvel::platform
