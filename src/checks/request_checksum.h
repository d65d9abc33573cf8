#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvel::checks {

// Character codes that the request checksum counts, both ends included. The service and
// every writer of requests must use the same range.
struct CountedRange {
  unsigned char first;
  unsigned char last;
};
inline constexpr CountedRange kCountedRange{32, 126};
// Line breaks count for nothing, so the sum over a text equals the sum over its lines.
static_assert(kCountedRange.first > '\r' && kCountedRange.first > '\n');

// Sum of the codes of the counted characters of the body lines (line breaks are not part of
// a line), wrapping as a signed 32-bit number.
std::int32_t RequestChecksum(std::span<const std::string> bodyLines);
// The same sum over the body as one text, line breaks included.
std::int32_t TextChecksum(std::string_view bodyText);

}  // namespace korvel::checks
