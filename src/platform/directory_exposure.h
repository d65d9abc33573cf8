#pragma once

#include <string>

#include "platform/result.h"

namespace korvel::platform {

// How far a directory lies open to other accounts.
struct DirectoryExposure {
  bool isLink = false;              // a link stands at its name (symbolic link, reparse point)
  bool writableByEveryone = false;  // every account may create files in it
};

// Looks at the directory at path (with or without its trailing delimiter) itself, never at
// what a link there points to.
Result<DirectoryExposure> InspectDirectory(const std::string& path);

}  // namespace korvel::platform
