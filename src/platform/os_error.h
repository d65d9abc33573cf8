#pragma once

#include <string>

namespace korvel::platform {

// The kinds of failure that callers tell apart; everything else is Other.
enum class OsErrorKind {
  None,
  FileNotFound,  // the file itself is missing
  PathNotFound,  // a directory on the way is missing
  TooManyOpenFiles,
  AccessDenied,
  SharingViolation,  // another process holds the file locked against us
  AlreadyExists,
  Other,
};

// A failed platform call: what went wrong, the backend's own error number and the
// system's description of it. Default-constructed means success.
struct OsError {
  OsErrorKind kind = OsErrorKind::None;
  int code = 0;
  std::string description;

  bool failed() const { return kind != OsErrorKind::None; }
  explicit operator bool() const { return failed(); }
};

}  // namespace korvel::platform
