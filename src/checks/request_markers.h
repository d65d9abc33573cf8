#pragma once

#include <string_view>

namespace korvel::checks {

inline constexpr std::string_view kLogRequestMarker = "GETJAVALOG,";
inline constexpr std::string_view kBeginDocMarker = "BEGINDOC,0";
inline constexpr std::string_view kEndDocMarker = "ENDDOC,0";
inline constexpr std::string_view kSetKeysMarker = "SETKEYS,0";

// The tests take the request text already upper-cased in ASCII, so that the markers are
// found in any letter case.
bool IsLogRequest(std::string_view upperRequestText);
// All three key-replacement markers, in any order and any lines.
bool IsKeyReplacement(std::string_view upperRequestText);

}  // namespace korvel::checks
