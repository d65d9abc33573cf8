/*
 * Orders two strings while ignoring case, using the user's default locale through CompareStringA.
 * Its result is mapped to -1, 0 or 1, and a plain byte comparison decides when the call fails.
 */
#include "platform/text_compare.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "win32/win32_api.h"

namespace korvel::platform {

int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
  // CompareStringA takes int lengths, so a longer view is compared only over its first INT_MAX
  // bytes.
  const auto limit = static_cast<std::size_t>(INT_MAX);
  const int result = ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                                      static_cast<int>(std::min(a.size(), limit)), b.data(),
                                      static_cast<int>(std::min(b.size(), limit)));
  switch (result) {
    case CSTR_LESS_THAN:
      return -1;
    case CSTR_EQUAL:
      return 0;
    case CSTR_GREATER_THAN:
      return 1;
    default:
      break;
  }
  // The comparison failed (it does not for valid arguments): order by the bytes.
  const int bytewise = a.compare(b);
  return bytewise < 0 ? -1 : (bytewise > 0 ? 1 : 0);
}

}  // namespace korvel::platform
