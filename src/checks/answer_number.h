#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvel::checks {

// The number that a decrypted checksum text stands for: optional leading spaces, an optional
// "-" or "+", then decimal digits that fit a signed 32-bit number, or "$", "x", "X", "0x" or
// "0X" and hexadecimal digits whose value fits 32 bits (any number of leading zeros), taken
// as a 32-bit pattern. Nothing may follow. Nothing when the text is not such a number.
std::optional<std::int32_t> ParseAnswerNumber(std::string_view text);

}  // namespace korvel::checks
