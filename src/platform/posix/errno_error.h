#pragma once

#include "platform/os_error.h"

namespace korvel::platform::posix {

// An OsError from an errno value, with the system's description of it.
OsError ErrnoError(int err);
// The error a file locked by another process gives, as Windows reports a sharing violation.
OsError SharingViolation();

}  // namespace korvel::platform::posix
