/*
 * Registers and removes the program as an event source of the Application log under
 * HKEY_LOCAL_MACHINE. AddEventSource creates the source's key, writes its two values, and deletes
 * the key again if any step fails. RemoveEventSource deletes the key.
 */
#include "platform/win32/event_source_registration.h"

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_error.h"

namespace korvel::platform::win32 {
namespace {

constexpr const char* kApplicationLogKey =
    "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";

Status FromCode(LSTATUS code) {
  if (code == ERROR_SUCCESS) return Ok();
  // Registry calls return their error code directly rather than through GetLastError, so the code
  // is wrapped as it is.
  return Win32Error(static_cast<unsigned long>(code));
}

}  // namespace

std::string EventSourceKey(const std::string& source) {
  return std::string(kApplicationLogKey) + "\\" + source;
}

Status AddEventSource(const std::string& source, const std::string& programPath) {
  HKEY key = nullptr;
  // RegCreateKeyExA also opens an existing key, so adding a source again overwrites its values.
  if (const Status created = FromCode(
          ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, EventSourceKey(source).c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr));
      created.failed()) {
    return created;
  }
  const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  // The size includes the terminating NUL, which REG_EXPAND_SZ data carries.
  Status outcome = FromCode(::RegSetValueExA(key, "EventMessageFile", 0, REG_EXPAND_SZ,
                                             reinterpret_cast<const BYTE*>(programPath.c_str()),
                                             static_cast<DWORD>(programPath.size() + 1)));
  // TypesSupported is written only after EventMessageFile succeeded, so outcome holds the first
  // failure.
  if (outcome.ok()) {
    outcome = FromCode(::RegSetValueExA(key, "TypesSupported", 0, REG_DWORD,
                                        reinterpret_cast<const BYTE*>(&types), sizeof types));
  }
  ::RegCloseKey(key);
  // No half-written source stays registered, but a key that existed before the call is removed as
  // well.
  if (outcome.failed()) IgnoreFailure(RemoveEventSource(source));
  return outcome;
}

Status RemoveEventSource(const std::string& source) {
  const LSTATUS code = ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, EventSourceKey(source).c_str());
  // A missing key counts as removed, so removal can be repeated.
  if (code == ERROR_FILE_NOT_FOUND) return Ok();
  return FromCode(code);
}

}  // namespace korvel::platform::win32
