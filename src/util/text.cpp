/*
 * Small ASCII text helpers. Case folding touches only a to z, and trimming treats every byte up to
 * code 32 as blank. Lines split at CR LF, LF or CR. ParseInteger reads signed decimal or
 * hexadecimal text into a 32-bit value with strict range checks. DecimalText and ParseUnsigned32
 * form a round trip for unsigned numbers.
 */
#include "util/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace korvel::util {
namespace {

// Only a to z change, so bytes above 127 pass through unchanged, whatever the locale.
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The unsigned compare keeps bytes 128 to 255 as text, so they are never trimmed.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string ReplaceChar(std::string_view text, char find, char replacement) {
  std::string result(text);
  std::replace(result.begin(), result.end(), find, replacement);
  return result;
}

std::string SlashesToBackslashes(std::string_view text) { return ReplaceChar(text, '/', '\\'); }

std::string TextBefore(std::string_view text, std::string_view delimiter) {
  // An empty delimiter would be found at position 0 and give empty text, so all of the text is
  // returned instead.
  if (delimiter.empty()) return std::string(text);
  return std::string(text.substr(0, text.find(delimiter)));
}

std::string DelimitedField(std::string_view text, char delimiter, int n) {
  if (delimiter == '\0' || text.empty() || n < 1) return {};
  const std::string_view delimiterText(&delimiter, 1);
  std::size_t start = 0;
  // Skips n-1 delimiters: for "a;b;c", n=2 starts at 2 and returns "b", while n=4 finds no third
  // delimiter and returns empty text.
  for (int seen = 0; seen < n - 1; ++seen) {
    const std::size_t at = text.find(delimiter, start);
    if (at == std::string_view::npos) return {};
    start = at + 1;
  }
  return TextBefore(text.substr(start), delimiterText);
}

std::string Trim(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsTrimmed(text[first])) ++first;
  while (last > first && IsTrimmed(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

std::string UpperAscii(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), UpperChar);
  return result;
}

bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperChar(x) == UpperChar(y);
         });
}

bool StartsWithIgnoreCaseAscii(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoreCaseAscii(text.substr(0, prefix.size()), prefix);
}

std::vector<std::string> SplitLines(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF counts as one break, but LF CR counts as two, so "a\n\rb" gives "a", "", "b".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Text after the last break becomes a line; a final break leaves start at the end, so no empty
  // line is added.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
  std::string result;
  for (const auto& line : lines) {
    result += line;
    result += "\r\n";
  }
  return result;
}

std::string ValueOf(const std::vector<std::string>& lines, std::string_view key) {
  for (const auto& line : lines) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The whole untrimmed name before the first '=' is compared, so "Key =1" does not match key
    // "Key".
    if (EqualsIgnoreCaseAscii(std::string_view(line).substr(0, eq), key)) {
      // The value is everything after the first '=', so any later '=' stays in it.
      return line.substr(eq + 1);
    }
  }
  return {};
}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string_view rest = text.substr(i);
  std::size_t hexStart = 0;
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    hexStart = 1;
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    hexStart = 2;
  }
  if (hexStart > 0) {
    const std::string_view digits = rest.substr(hexStart);
    if (digits.empty()) return std::nullopt;
    // Leading zeros do not count: only a number that needs more than eight digits is invalid.
    std::uint64_t value = 0;
    for (char c : digits) {
      const int digit = HexDigitValue(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint64_t>(digit);
      // The value is checked after each digit, so "0x0000000041" passes while "$100000000" fails
      // at its ninth digit.
      if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    const auto pattern = static_cast<std::uint32_t>(value);
    // Negation works on the unsigned pattern, which is then read as a signed number: "-$41" gives
    // -65, and "$FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
  }
  if (rest.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // 2147483648 is allowed here so that the negative minimum can pass; the positive value is
    // refused after the sign is applied.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL || value < -2147483648LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string DecimalText(std::uint32_t value) { return std::to_string(value); }

std::optional<std::uint32_t> ParseUnsigned32(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes no sign or leading blanks, and text left after the digits, overflow or empty
  // text all yield nothing.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace korvel::util
