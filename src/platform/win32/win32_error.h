#pragma once

#include <string>

#include "platform/os_error.h"
#include "win32/win32_backend_only.h"

namespace korvel::platform::win32 {

// The portable kind of a Win32 error code; Other for codes callers need not tell apart.
OsErrorKind KindOfCode(unsigned long code);
// An OsError from a Win32 error code, with the system's message for it and the path or name
// it concerns.
OsError Win32Error(unsigned long code, std::string subject = {});
// The error of the last failed call on this thread (GetLastError).
OsError LastError(std::string subject = {});
// The system's message text for an error code, without its trailing line break; a generic
// text when the system has none.
std::string SystemMessage(unsigned long code);

}  // namespace korvel::platform::win32
