#pragma once

#include <string>

namespace korvel::testing {

// True when only the file's owner may read and write it: mode 0600 on POSIX systems; on
// Windows an access list that grants access to the current account and to no one but it, the
// local system account and the Administrators group.
bool OnlyOwnerCanAccess(const std::string& path);

}  // namespace korvel::testing
