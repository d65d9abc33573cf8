/*
 * Builds display texts from platform OS errors, trimming the system's own description.
 */
#include "util/system_error.h"

namespace korvel::util {

std::string DescriptionWithoutTrailingPeriods(const std::string& description) {
  std::string text = description;
  // Blanks and line breaks are stripped along with periods, so a description ending in ".\r\n"
  // loses all three characters.
  while (!text.empty() &&
         (text.back() == '.' || text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
    text.pop_back();
  }
  return text;
}

std::string SystemErrorMessage(const platform::OsError& error) {
  if (error.code == 0) return "A call to an OS function failed";
  return "System Error.  Code: " + std::to_string(error.code) + ".\r\n" +
         DescriptionWithoutTrailingPeriods(error.description);
}

}  // namespace korvel::util
