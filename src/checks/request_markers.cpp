#include "checks/request_markers.h"

namespace korvel::checks {

bool IsLogRequest(std::string_view upperRequestText) {
  return upperRequestText.find(kLogRequestMarker) != std::string_view::npos;
}

bool IsKeyReplacement(std::string_view upperRequestText) {
  return upperRequestText.find(kBeginDocMarker) != std::string_view::npos &&
         upperRequestText.find(kEndDocMarker) != std::string_view::npos &&
         upperRequestText.find(kSetKeysMarker) != std::string_view::npos;
}

}  // namespace korvel::checks
