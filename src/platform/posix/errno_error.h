#pragma once

#include <string>

#include "platform/os_error.h"

namespace korvel::platform::posix {

// An OsError from an errno value, with the system's description of it and the path or name
// it concerns.
OsError ErrnoError(int err, std::string subject = {});
// The error a file locked by another process gives, as Windows reports a sharing violation.
OsError SharingViolation(std::string subject = {});

}  // namespace korvel::platform::posix
