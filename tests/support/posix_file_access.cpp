#include <filesystem>

#include "support/file_access.h"

namespace korvel::testing {

bool OnlyOwnerCanAccess(const std::string& path) {
  namespace fs = std::filesystem;
  return (fs::status(path).permissions() & fs::perms::all) ==
         (fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace korvel::testing
