#pragma once

#include <string>

#include "platform/os_error.h"

namespace korvel::platform::win32 {

// An OsError from a Win32 error code, with the system's message for it.
OsError Win32Error(unsigned long code);
// The error of the last failed call on this thread (GetLastError).
OsError LastError();
// The system's message text for an error code, without its trailing line break; a generic
// text when the system has none.
std::string SystemMessage(unsigned long code);

}  // namespace korvel::platform::win32
