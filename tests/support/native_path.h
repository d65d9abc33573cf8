#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace korvel::testing {

// text with every "/" turned into the native path delimiter, so that a test writes its
// paths once for every system.
inline std::string NativePath(std::string_view text) {
  std::string path(text);
  for (char& c : path) {
    if (c == '/') c = platform::kPathDelimiter;
  }
  return path;
}

}  // namespace korvel::testing
