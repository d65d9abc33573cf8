#pragma once

#include <string_view>

namespace korvel::checks {

inline constexpr std::string_view kLogRequestMarker = "GETJAVALOG,";
inline constexpr std::string_view kBeginDocMarker = "BEGINDOC,0";
inline constexpr std::string_view kEndDocMarker = "ENDDOC,0";
inline constexpr std::string_view kSetKeysMarker = "SETKEYS,0";

// True when text holds the upper-case marker in any letter case (ASCII).
bool ContainsMarker(std::string_view text, std::string_view upperMarker);

// The markers are found in any letter case (ASCII), in the raw text of a request or in its
// lines joined: none of them holds a line break.
bool IsLogRequest(std::string_view requestText);
// All three key-replacement markers, in any order and any lines.
bool IsKeyReplacement(std::string_view requestText);

}  // namespace korvel::checks
