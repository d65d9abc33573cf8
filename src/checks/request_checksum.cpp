#include "checks/request_checksum.h"

namespace korvel::checks {
namespace {

// Unsigned arithmetic wraps without undefined behaviour; the result is the same bit pattern as
// a wrapping signed sum.
std::uint32_t Sum(std::uint32_t sum, std::string_view text) {
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= kCountedRange.first && code <= kCountedRange.last) sum += code;
  }
  return sum;
}

}  // namespace

std::int32_t RequestChecksum(std::span<const std::string> bodyLines) {
  std::uint32_t sum = 0;
  for (const std::string& line : bodyLines) sum = Sum(sum, line);
  return static_cast<std::int32_t>(sum);
}

std::int32_t TextChecksum(std::string_view bodyText) {
  return static_cast<std::int32_t>(Sum(0, bodyText));
}

}  // namespace korvel::checks
