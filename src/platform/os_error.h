#pragma once

#include <string>

namespace korvel::platform {

// The kinds of failure that callers tell apart, the same on every backend; anything else
// is Other.
enum class OsErrorKind {
  None,
  FileNotFound,  // the file itself is missing
  PathNotFound,  // a directory on the way is missing
  TooManyOpenFiles,
  AccessDenied,
  SharingViolation,  // another process holds the file locked against us
  AlreadyExists,
  DiskFull,
  IoError,
  NameTooLong,
  NotADirectory,     // a directory was expected
  IsADirectory,      // a plain file was expected
  LinkRefused,       // a symbolic link or reparse point where the service follows none
  NotSupported,
  TooLarge,          // the file holds more bytes than the caller allows itself to read
  Other,
};

// Where in a multi-step call the failure happened, where the caller words its message by it.
enum class OsStep {
  Unspecified,
  Create,  // creating or opening the file
  Write,   // writing its content
};

// A failed platform call: what went wrong, the backend's own error number, the system's
// description of it and the path or name it concerns. Default-constructed means success.
struct OsError {
  OsErrorKind kind = OsErrorKind::None;
  int code = 0;
  std::string description;
  std::string subject;  // the path or name concerned; empty where there is none
  OsStep step = OsStep::Unspecified;

  bool failed() const { return kind != OsErrorKind::None; }
  explicit operator bool() const { return failed(); }
};

}  // namespace korvel::platform
