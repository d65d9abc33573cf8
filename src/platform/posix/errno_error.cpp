#include "platform/posix/errno_error.h"

#include <cerrno>
#include <cstring>

namespace korvel::platform::posix {
namespace {

OsErrorKind KindOf(int err) {
  switch (err) {
    case ENOENT:
      return OsErrorKind::FileNotFound;
    case ENOTDIR:
      return OsErrorKind::PathNotFound;
    case EMFILE:
    case ENFILE:
      return OsErrorKind::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return OsErrorKind::AccessDenied;
    case EEXIST:
      return OsErrorKind::AlreadyExists;
    case EWOULDBLOCK:
      return OsErrorKind::SharingViolation;
    default:
      return OsErrorKind::Other;
  }
}

}  // namespace

OsError ErrnoError(int err) {
  if (err == EWOULDBLOCK) return SharingViolation();
  return OsError{KindOf(err), err, std::strerror(err)};
}

OsError SharingViolation() {
  return OsError{OsErrorKind::SharingViolation, EWOULDBLOCK,
                 "The file is locked by another process"};
}

}  // namespace korvel::platform::posix
