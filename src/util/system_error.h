#pragma once

#include <string>

#include "platform/os_error.h"

namespace korvel::util {

// "System Error.  Code: %d.\r\n%s" with the system's description (trailing blanks and periods
// removed), or "A call to an OS function failed" when the system gives no error code.
std::string SystemErrorMessage(const platform::OsError& error);

// The system's description without trailing periods, blanks and line breaks.
std::string DescriptionWithoutTrailingPeriods(const std::string& description);

}  // namespace korvel::util
