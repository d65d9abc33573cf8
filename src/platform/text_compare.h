#pragma once

#include <string_view>

namespace korvel::platform {

// Compares two texts without regard to letter case, by the collation of the user's locale:
// negative when a sorts before b, zero when they are equal, positive otherwise.
int CompareTextIgnoreCase(std::string_view a, std::string_view b);

}  // namespace korvel::platform
