/*
 * Turns errno values into OsError records. KindOf sorts each code into the platform's error kinds,
 * and ErrnoError adds the system's description and the subject. EWOULDBLOCK is routed through
 * SharingViolation, which gives a fixed message instead of the system's text.
 */
#include "platform/posix/errno_error.h"

#include <cerrno>
#include <cstring>

namespace korvel::platform::posix {
namespace {

OsErrorKind KindOf(int err) {
  switch (err) {
    case ENOENT:
      return OsErrorKind::FileNotFound;
    case EMFILE:
    case ENFILE:
      return OsErrorKind::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
      return OsErrorKind::AccessDenied;
    case EEXIST:
    case ENOTEMPTY:
      return OsErrorKind::AlreadyExists;
    // This is the code that a lock request reports when it is refused without waiting.
    case EWOULDBLOCK:
      return OsErrorKind::SharingViolation;
    case ENOSPC:
    case EDQUOT:
      return OsErrorKind::DiskFull;
    case EIO:
      return OsErrorKind::IoError;
    case ENAMETOOLONG:
      return OsErrorKind::NameTooLong;
    case ENOTDIR:
      return OsErrorKind::NotADirectory;
    case EISDIR:
      return OsErrorKind::IsADirectory;
    case ELOOP:
      return OsErrorKind::LinkRefused;
    case ENOTSUP:
    case ENOSYS:
      return OsErrorKind::NotSupported;
    // Every code not named above becomes Other; its number is still kept in the error.
    default:
      return OsErrorKind::Other;
  }
}

}  // namespace

OsError ErrnoError(int err, std::string subject) {
  // A refused lock reads as a sharing violation, so callers see one kind and message for it.
  if (err == EWOULDBLOCK) return SharingViolation(std::move(subject));
  return OsError{KindOf(err), err, std::strerror(err), std::move(subject)};
}

OsError SharingViolation(std::string subject) {
  return OsError{OsErrorKind::SharingViolation, EWOULDBLOCK,
                 "The file is locked by another process", std::move(subject)};
}

}  // namespace korvel::platform::posix
