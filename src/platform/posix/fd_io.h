#pragma once

#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace korvel::platform::posix {

// Writes every byte, resuming after interruptions and partial writes.
OsError WriteAll(int fd, std::string_view bytes);

// Gives `from` the name `to` unless `to` exists; on file systems without RENAME_NOREPLACE,
// link + unlink refuses an existing target just as well. 0 or the errno of the failure.
int RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace korvel::platform::posix
