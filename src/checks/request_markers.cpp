#include "checks/request_markers.h"

#include <algorithm>

namespace korvel::checks {
namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Markers hold no line break, so a search of the raw text never finds one across two lines.
bool ContainsMarker(std::string_view text, std::string_view upperMarker) {
  return std::search(text.begin(), text.end(), upperMarker.begin(), upperMarker.end(),
                     [](char a, char b) { return UpperAscii(a) == b; }) != text.end();
}

bool IsLogRequest(std::string_view requestText) {
  return ContainsMarker(requestText, kLogRequestMarker);
}

bool IsKeyReplacement(std::string_view requestText) {
  return ContainsMarker(requestText, kBeginDocMarker) &&
         ContainsMarker(requestText, kEndDocMarker) && ContainsMarker(requestText, kSetKeysMarker);
}

}  // namespace korvel::checks
