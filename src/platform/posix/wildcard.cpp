/*
 * Matches file names against Windows-style masks. GlobMatch walks mask and name side by side and
 * remembers only the last star it passed. WildcardMatch tries the mask as it stands, then once
 * more without a trailing ".*".
 */
#include "platform/posix/wildcard.h"

namespace korvel::platform::posix {
namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Classic greedy matcher with one backtrack point: linear for one star, never exponential.
bool GlobMatch(std::string_view mask, std::string_view name) {
  std::size_t m = 0;
  std::size_t n = 0;
  std::size_t starMask = std::string_view::npos;
  std::size_t starName = 0;
  // When a character does not match, the loop goes back to the last star. That star takes one more
  // name character and the mask resumes right after it. For example, "a*c" against "abcc" first
  // meets the end of the mask after "abc", then backtracks and matches.
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && Fold(mask[m]) == Fold(name[n])))) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool WildcardMatch(std::string_view mask, std::string_view name) {
  if (GlobMatch(mask, name)) return true;
  // For example, "log.*" fails against "log" because the name ends before the dot, but "log" then
  // matches.
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*") {
    return GlobMatch(mask.substr(0, mask.size() - 2), name);
  }
  return false;
}

}  // namespace korvel::platform::posix
