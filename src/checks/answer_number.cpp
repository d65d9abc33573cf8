/*
 * Turns a decrypted checksum text into a signed 32-bit number. ParseAnswerNumber skips leading
 * spaces and at most one sign, then reads hexadecimal when the rest starts with "$", "x", "X",
 * "0x" or "0X", and decimal otherwise. HexValue and DecimalMagnitude both refuse empty input or
 * any non-digit, so trailing text is refused too. Both check their limit after each digit, so a
 * long digit run cannot overflow the 64-bit accumulator.
 */
#include "checks/answer_number.h"

namespace korvel::checks {
namespace {

// -1 marks a character that is not a hexadecimal digit.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint32_t> HexValue(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so leading zeros keep the value at 0 and "$00000000FFFFFFFF" is
    // accepted, while a ninth significant digit fails.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Magnitude of decimal digits, up to 2^31 (the magnitude of the lowest signed value).
std::optional<std::uint64_t> DecimalMagnitude(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // The limit is 2^31 rather than 2^31-1, so "-2147483648" can be parsed; the caller refuses
    // 2^31 when there is no minus sign.
    if (value > 0x80000000ull) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::int32_t> ParseAnswerNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::string_view rest = text.substr(i);

  std::size_t hexPrefix = 0;
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    hexPrefix = 1;
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    hexPrefix = 2;
  }
  if (hexPrefix > 0) {
    const std::optional<std::uint32_t> pattern = HexValue(rest.substr(hexPrefix));
    if (!pattern) return std::nullopt;
    // A minus sign negates the 32-bit pattern: "-$1" gives 0xFFFFFFFF, which becomes -1 after the
    // cast, the same result as "$FFFFFFFF".
    const std::uint32_t value = negative ? 0u - *pattern : *pattern;
    return static_cast<std::int32_t>(value);
  }

  const std::optional<std::uint64_t> magnitude = DecimalMagnitude(rest);
  if (!magnitude) return std::nullopt;
  // Negating in 64 bits keeps 2^31 in range: 2147483648 becomes -2147483648, the lowest int32.
  if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(*magnitude));
  if (*magnitude > 0x7FFFFFFFull) return std::nullopt;
  return static_cast<std::int32_t>(*magnitude);
}

}  // namespace korvel::checks
