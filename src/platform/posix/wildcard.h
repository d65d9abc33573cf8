#pragma once

#include <string_view>

namespace korvel::platform::posix {

// Windows-style file-name matching: "*" any run of characters, "?" any one character, ASCII
// letters without regard to case, and a mask ending in ".*" also matches a name that has
// nothing after the part before that ".*".
bool WildcardMatch(std::string_view mask, std::string_view name);

}  // namespace korvel::platform::posix
