#include "checks/request_checksum.h"

namespace korvel::checks {

std::int32_t RequestChecksum(std::span<const std::string> bodyLines) {
  // Unsigned arithmetic wraps without undefined behaviour; the result is the same bit pattern
  // as a wrapping signed sum.
  std::uint32_t sum = 0;
  for (const std::string& line : bodyLines) {
    for (char c : line) {
      const auto code = static_cast<unsigned char>(c);
      if (code >= kCountedRange.first && code <= kCountedRange.last) sum += code;
    }
  }
  return static_cast<std::int32_t>(sum);
}

}  // namespace korvel::checks
