#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "relay/service_home.h"

namespace korvel::relay {

// Reads the settings file of the home as the worker would and tells, starting
// nothing, what would keep the service from working as the administrator meant: a file that
// cannot be read, a byte-order mark, lines that set nothing (unknown keys, no "=", a blank
// before "=" or before a flag's value, repeated keys, numbers that are not numbers, response
// directories without a link directory), directories that do not exist or cannot be
// written, a key file that is missing or unreadable, and a missing child program. One text
// per finding, in that order; none when all is well. Writability is tried with a file that is
// created and removed again at once.
std::vector<std::string> CheckSettings(platform::FileSystem& files, const ServiceHome& home);

}  // namespace korvel::relay
