#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::util {

std::string ReplaceChar(std::string_view text, char find, char replacement);
std::string SlashesToBackslashes(std::string_view text);
// Text before the first occurrence of delimiter, or all of text.
std::string TextBefore(std::string_view text, std::string_view delimiter);
// Field n (from 1) of text split at the single delimiter character; empty when absent.
std::string DelimitedField(std::string_view text, char delimiter, int n);

// Removes characters with codes 0 to 32 at both ends.
std::string Trim(std::string_view text);
std::string UpperAscii(std::string_view text);
bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b);
bool StartsWithIgnoreCaseAscii(std::string_view text, std::string_view prefix);

// Splits at CR LF, a lone LF or a lone CR; the text ends at its first NUL byte; a final
// line break makes no empty last line.
std::vector<std::string> SplitLines(std::string_view text);
// Each line followed by CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

// Value of the first NAME=VALUE line whose name equals key without regard to case; no
// trimming; empty when no line matches.
std::string ValueOf(const std::vector<std::string>& lines, std::string_view key);

// Integer text: optional leading blanks (code 32), optional sign, then decimal digits that
// fit a signed 32-bit number, or a hexadecimal number after "$", "x", "X", "0x" or "0X" whose
// value fits 32 bits (any number of leading zeros), taken as a 32-bit pattern; nothing may
// follow. Nothing when the text is not such a number. The settings, the decrypted checksum
// and the stand-in child all read numbers with it.
std::optional<std::int32_t> ParseInteger(std::string_view text);

// Decimal text of an unsigned 32-bit number, no sign, no leading zeros.
std::string DecimalText(std::uint32_t value);
// Parses decimal text written by DecimalText back; nothing when it is not one.
std::optional<std::uint32_t> ParseUnsigned32(std::string_view text);

}  // namespace korvel::util
