#include "checks/phrase_encryption.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "checks/text_lines.h"
#include "util/error.h"
#include "util/text.h"

namespace korvel::checks {
namespace {

constexpr std::size_t kParameterWidth = 2;
constexpr std::size_t kCipherStart = 3 * kParameterWidth;

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The characters of parameter number (0-based) in the phrase: two, or fewer where the
// phrase ends early.
std::string_view ParameterText(std::string_view phrase, std::size_t number) {
  const std::size_t start = number * kParameterWidth;
  if (start >= phrase.size()) return {};
  return phrase.substr(start, kParameterWidth);
}

// One or two hexadecimal digits and nothing else.
std::optional<int> ReadParameter(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

// The key line numbered by the parameter (from 1), or nothing when there is no such line.
const std::string* NumberedLine(const std::vector<std::string>& lines, std::optional<int> number) {
  if (!number || *number < 1 || static_cast<std::size_t>(*number) > lines.size()) return nullptr;
  return &lines[static_cast<std::size_t>(*number - 1)];
}

// Character at position (from 1) of line; a position outside the line is a failure of the walk.
char CharacterAt(const std::string& line, std::int64_t position) {
  if (position < 1 || position > static_cast<std::int64_t>(line.size())) {
    throw Error("Walk position " + std::to_string(position) + " outside the output line");
  }
  return line[static_cast<std::size_t>(position - 1)];
}

// Position (from 1) of the first occurrence of every byte in line, 0 where it is absent.
// Built once so that a long phrase costs one table lookup per character.
std::array<std::int64_t, 256> FirstPositions(const std::string& line) {
  std::array<std::int64_t, 256> positions{};
  for (std::size_t i = line.size(); i > 0; --i) {
    positions[static_cast<unsigned char>(line[i - 1])] = static_cast<std::int64_t>(i);
  }
  return positions;
}

std::string Walk(const std::string& outputLine, const std::string& stepLine, std::int64_t start,
                 std::string_view cipherText) {
  const std::int64_t n = static_cast<std::int64_t>(outputLine.size());
  const std::array<std::int64_t, 256> stepPositions = FirstPositions(stepLine);
  std::string output;
  output.reserve(cipherText.size());
  std::int64_t d = start;
  for (std::size_t j = 0; j < cipherText.size(); ++j) {
    const std::int64_t k = stepPositions[static_cast<unsigned char>(cipherText[j])];
    if (k != n) {
      // Phrase positions count from 1 and the cipher text starts at position 7.
      const bool odd = (kCipherStart + j + 1) % 2 == 1;
      d = odd ? d + k : d - k;
      // Exactly one correction, not a remainder: the cipher relies on it.
      if (d < 0) {
        d += n;
      } else if (d > n) {
        d -= n;
      } else if (d == 0) {
        d = n;
      }
    }
    output += CharacterAt(outputLine, d);
  }
  return output;
}

}  // namespace

void TPhraseEncPresharedKeys::LoadKeys(std::string_view text) {
  const std::lock_guard<std::mutex> hold(KeyLock);
  KeyLines.clear();
  // Only the lines a phrase can name are kept; of the rest it matters only whether a line
  // with characters follows, which keeps the empty lines before it.
  std::size_t count = 0;
  std::size_t withCharacters = 0;  // number of lines up to the last one with characters
  ForEachLine(TextBeforeNul(text), [&](std::string_view line, std::size_t) {
    ++count;
    if (!line.empty()) withCharacters = count;
    if (count <= kNameableKeyLines) KeyLines.emplace_back(line);
  });
  KeyLines.resize(std::min(KeyLines.size(), withCharacters));
  // Dropping empty lines from the end runs past the first line when none has characters.
  if (KeyLines.empty()) throw Error("List index out of bounds (-1)");
}

std::string TPhraseEncPresharedKeys::Decrypt(std::string_view phrase) const {
  const std::string* outputLine = NumberedLine(KeyLines, ReadParameter(ParameterText(phrase, 0)));
  if (outputLine == nullptr) return std::string(kFaultyKeyParameter1);
  const std::string* stepLine = NumberedLine(KeyLines, ReadParameter(ParameterText(phrase, 1)));
  if (stepLine == nullptr) return std::string(kFaultyKeyParameter2);

  const std::string_view startText = ParameterText(phrase, 2);
  const std::optional<int> start = ReadParameter(startText);
  if (!start) throw Error("'x" + std::string(startText) + "' is not a valid integer value");
  if (static_cast<std::size_t>(*start) > outputLine->size()) {
    return std::string(kFaultyKeyParameter3);
  }

  try {
    const std::string_view cipherText =
        phrase.size() > kCipherStart ? phrase.substr(kCipherStart) : std::string_view();
    const std::string output = Walk(*outputLine, *stepLine, *start, cipherText);
    if (outputLine->empty()) throw Error("Empty output line");
    return ExpandRuns(output, outputLine->back());
  } catch (const std::exception&) {
    return std::string(kDecryptionException);
  }
}

std::string TPhraseEncPresharedKeys::ExpandRuns(std::string_view text, char marker) {
  if (text.empty()) throw Error("Nothing to expand");
  std::string result;
  result.reserve(text.size());
  const std::size_t length = text.size();
  // i counts from 0 here; "two characters follow" is i + 2 < length.
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == marker && i + 2 < length) {
      const char count = text[i + 2];
      if (count >= '0' && count <= '9') {
        result.append(static_cast<std::size_t>(count - '0'), text[i + 1]);
        i += 2;
      }
      // A marker without a digit two places on is dropped; what follows it is read as usual.
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace korvel::checks
