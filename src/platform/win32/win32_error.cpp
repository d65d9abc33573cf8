#include "platform/win32/win32_error.h"

#include "platform/win32/win32_api.h"

namespace korvel::platform::win32 {
namespace {

OsErrorKind KindOf(unsigned long code) {
  switch (code) {
    case ERROR_SUCCESS:
      return OsErrorKind::Other;  // a failure the system gave no reason for
    case ERROR_FILE_NOT_FOUND:
      return OsErrorKind::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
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
    case ERROR_SERVICE_DOES_NOT_EXIST:
      return OsErrorKind::FileNotFound;
    default:
      return OsErrorKind::Other;
  }
}

}  // namespace

std::string SystemMessage(unsigned long code) {
  char* buffer = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) text.assign(buffer, length);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  if (text.empty()) text = "Unknown error " + std::to_string(code);
  return text;
}

OsError Win32Error(unsigned long code) {
  return OsError{KindOf(code), static_cast<int>(code), SystemMessage(code)};
}

OsError LastError() { return Win32Error(::GetLastError()); }

}  // namespace korvel::platform::win32
