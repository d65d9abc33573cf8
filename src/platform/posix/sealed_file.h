#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace korvel::platform::posix {

// Puts a fresh file holding bytes in place of the entry leaf of the directory dirFd: created
// by the service's account, readable by it only (mode 0400), renamed over the original in one
// step, and marked append-only where the file system supports that. Nobody can then write to
// it (no descriptor opened before reaches it), and while the mark stands nobody can rename
// another file over it or delete it, whether or not the directory has its sticky bit.
// subject names the file in errors.
Status SealAs(int dirFd, const std::string& leaf, std::string_view bytes,
              const std::string& subject);

// Lifts the seal's mark from the entry leaf of dirFd when the entry is a file that SealAs
// made (in this run or an earlier one); true when it did.
bool UnsealOwn(int dirFd, const std::string& leaf);

// Whether the entry name of dirFd is a temporary file of a SealAs that was cut short: its
// hidden name, a plain file of the service's account with the sealed mode.
bool IsSealRemnant(int dirFd, const char* name);

}  // namespace korvel::platform::posix
