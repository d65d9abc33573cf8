/*
 * Turns Win32 error codes into OsError values. KindOfCode sorts a code into a portable kind,
 * SystemMessage fetches the system's text for it, and Win32Error combines both with the subject
 * the error concerns. LastError does the same for GetLastError, so it must be called before any
 * other API call can replace the thread's last error.
 */
#include "win32/win32_error.h"

#include <utility>

#include "win32/win32_api.h"

namespace korvel::platform::win32 {

// Several codes share one kind: ERROR_LOCK_VIOLATION reads as SharingViolation, like
// ERROR_SHARING_VIOLATION does, and any code not listed reads as Other.
OsErrorKind KindOfCode(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_SERVICE_DOES_NOT_EXIST:
      return OsErrorKind::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return OsErrorKind::PathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return OsErrorKind::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
      return OsErrorKind::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return OsErrorKind::SharingViolation;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_SERVICE_EXISTS:
      return OsErrorKind::AlreadyExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return OsErrorKind::DiskFull;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NOT_READY:
      return OsErrorKind::IoError;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return OsErrorKind::NameTooLong;
    case ERROR_DIRECTORY:
      return OsErrorKind::NotADirectory;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_NOT_A_REPARSE_POINT:
    case ERROR_REPARSE_TAG_INVALID:
    case ERROR_REPARSE_TAG_MISMATCH:
      return OsErrorKind::LinkRefused;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return OsErrorKind::NotSupported;
    default:
      // ERROR_SUCCESS too: a failure the system gave no reason for.
      return OsErrorKind::Other;
  }
}

std::string SystemMessage(unsigned long code) {
  char* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // buffer. That is why buffer's address is passed, cast, as the buffer argument, and why
  // LocalFree releases it.
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) text.assign(buffer, length);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  // A code with no system text, such as 123456, yields "Unknown error 123456", so the message is
  // never empty.
  if (text.empty()) text = "Unknown error " + std::to_string(code);
  return text;
}

OsError Win32Error(unsigned long code, std::string subject) {
  return OsError{KindOfCode(code), static_cast<int>(code), SystemMessage(code), std::move(subject),
                 OsStep::Unspecified};
}

OsError LastError(std::string subject) { return Win32Error(::GetLastError(), std::move(subject)); }

}  // namespace korvel::platform::win32
