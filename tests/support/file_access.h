#pragma once

#include <string>

namespace korvel::testing {

// True when only the file's owner may read and write it: mode 0600 on POSIX systems; on
// Windows an access list that grants access to the current account and to no one but it, the
// local system account and the Administrators group.
bool OnlyOwnerCanAccess(const std::string& path);

// Removes a directory tree the way a test cleans up, also where the service sealed files in
// it (on POSIX their immutable or append-only mark is lifted first); failures are ignored.
void RemoveTree(const std::string& path);

}  // namespace korvel::testing
