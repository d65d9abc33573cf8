/*
 * Builds the texts of the requests the client sends, plus fresh key lines. BuildCheckedRequest
 * validates the name, kind and body, loads the key block the way the service does, and enciphers
 * the body's decimal checksum into header field 5. It then confirms the phrase decrypts back and
 * refuses any text that would read as a log request or a key replacement.
 * BuildKeyReplacementRequest frames the key lines between document markers, then runs the
 * service's cut over the result to prove the same lines come back. GenerateKeyLines shuffles the
 * cipher alphabet once per line.
 */
#include "checks/request_writer.h"

#include <algorithm>

#include "checks/key_block.h"
#include "checks/phrase_encipher.h"
#include "checks/phrase_encryption.h"
#include "checks/request_checksum.h"
#include "checks/request_markers.h"
#include "util/error.h"
#include "util/text.h"

namespace korvel::checks {
namespace {

constexpr std::size_t kMaxNameLength = 100;
constexpr std::size_t kMaxKindLength = 32;
constexpr std::string_view kLineBreak = "\r\n";

bool IsAsciiAlphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void RequireName(std::string_view name) {
  if (!IsValidRequestName(name)) {
    throw Error("Invalid request name \"" + std::string(name) +
                "\": use letters, digits, \"_\", \"-\" and \".\", not starting with \".\"");
  }
}

// Fields are joined after the tag with commas, so an empty phrase leaves a trailing comma: ("LOG",
// "a", 1, "") gives "HOLREQ,LOG,a,1,".
std::string HeaderLine(std::string_view kind, std::string_view name, std::size_t bodyLines,
                       std::string_view phrase) {
  const std::string lineCount = std::to_string(bodyLines);
  std::string header(kHeaderTag);
  for (std::string_view field : {kind, name, std::string_view(lineCount), phrase}) {
    header += ',';
    header += field;
  }
  return header;
}

// Refuses a text that the service would not check as a plain request.
void RequireNoSpecialMarkers(const std::string& text) {
  // The whole text is checked, header included, so a kind of "GETJAVALOG" is caught too: its
  // header reads "HOLREQ,GETJAVALOG,..." and holds the log marker.
  const std::string upper = util::UpperAscii(text);
  if (IsLogRequest(upper)) {
    throw Error("The request contains \"GETJAVALOG,\" and would be taken for a log request");
  }
  if (IsKeyReplacement(upper)) {
    throw Error(
        "The request contains \"BEGINDOC,0\", \"ENDDOC,0\" and \"SETKEYS,0\" and would be "
        "taken for a key replacement");
  }
}

}  // namespace

bool IsValidRequestName(std::string_view name) {
  // ".hidden" fails, "a.b" passes, and a 101-character name fails.
  if (name.empty() || name.size() > kMaxNameLength || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return IsAsciiAlphanumeric(c) || c == '_' || c == '-' || c == '.';
  });
}

bool IsValidRequestKind(std::string_view kind) {
  if (kind.empty() || kind.size() > kMaxKindLength) return false;
  return std::all_of(kind.begin(), kind.end(),
                     [](char c) { return IsAsciiAlphanumeric(c) || c == '_' || c == '-'; });
}

std::string RandomRequestName(RandomSource& random) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = "hol";
  // Each draw picks one of 16 digits, so the name is always 15 characters long and passes
  // IsValidRequestName.
  for (int i = 0; i < 12; ++i) name += kDigits[random.Below(16)];
  return name;
}

std::string BuildCheckedRequest(const std::vector<std::string>& keyBlock, std::string_view kind,
                                std::string_view name, std::string_view body,
                                RandomSource& random) {
  RequireName(name);
  if (!IsValidRequestKind(kind)) {
    throw Error("Invalid request kind \"" + std::string(kind) +
                "\": use letters, digits, \"_\" and \"-\"");
  }
  if (body.find('\0') != std::string_view::npos) {
    throw Error("The request body holds a NUL byte");
  }

  // The lines as the service holds them after loading its key block.
  TPhraseEncPresharedKeys keys;
  keys.LoadKeys(util::JoinLinesCrLf(keyBlock));

  // The line count goes into header field 4. The body is appended unchanged below, so the service
  // splits it into these same lines.
  const std::vector<std::string> bodyLines = util::SplitLines(body);
  const std::string checksumText = std::to_string(RequestChecksum(bodyLines));
  const std::string phrase = EncipherPhrase(keys.Keys(), checksumText, random);
  // The service will decrypt exactly this; a mismatch here is a fault of this client.
  if (util::ParseInteger(keys.Decrypt(phrase)) != RequestChecksum(bodyLines)) {
    throw Error("Enciphered checksum does not decrypt to " + checksumText);
  }

  std::string text = HeaderLine(kind, name, bodyLines.size(), phrase);
  text += kLineBreak;
  text += body;
  RequireNoSpecialMarkers(text);
  return text;
}

std::string BuildLogRequest(std::string_view name) {
  RequireName(name);
  // The log request carries one body line and an empty phrase: the service recognises it by the
  // marker, not by a checksum.
  return HeaderLine(kLogRequestKind, name, 1, "") + std::string(kLineBreak) +
         std::string(kLogRequestMarker) + std::string(kLineBreak);
}

std::string BuildKeyReplacementRequest(const std::vector<std::string>& newKeyLines,
                                       std::string_view name) {
  RequireName(name);
  // This rejects an empty vector as well as one whose lines are all empty, and it also makes the
  // back() call below safe.
  if (std::none_of(newKeyLines.begin(), newKeyLines.end(),
                   [](const std::string& line) { return !line.empty(); })) {
    throw Error("The new key block has no key line with characters");
  }
  if (newKeyLines.back().empty()) {
    throw Error("The new key block ends with an empty line, which the service would drop");
  }
  for (const std::string& line : newKeyLines) {
    // The string_view is given length 3 so that the NUL is searched for; a plain literal would end
    // at it.
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      throw Error("A key line holds a line break or NUL byte");
    }
  }

  std::vector<std::string> lines;
  // Field 4 counts the key lines only, not the marker lines around them.
  lines.push_back(HeaderLine(kKeyReplacementKind, name, newKeyLines.size(), ""));
  lines.emplace_back(kBeginDocMarker);
  lines.insert(lines.end(), newKeyLines.begin(), newKeyLines.end());
  // The service's cut removes the last line without "ENDDOC,0" and everything after it.
  lines.emplace_back(kSetKeysMarker);
  lines.emplace_back(kEndDocMarker);
  const std::string text = util::JoinLinesCrLf(lines);

  const std::string upper = util::UpperAscii(text);
  if (IsLogRequest(upper)) {
    throw Error(
        "A key line contains \"GETJAVALOG,\"; the request would be taken for a log request");
  }
  // This round trip is the real guard: any key line that would move the cut, or break one of the
  // markers, makes the lines differ and the request is refused.
  if (!IsKeyReplacement(upper) || CutKeyBlock(util::SplitLines(text)) != newKeyLines) {
    throw Error("The key lines would not come back whole from the stored key file");
  }
  return text;
}

std::vector<std::string> GenerateKeyLines(RandomSource& random, std::size_t count) {
  std::string alphabet;
  // Every byte value is tested, so the alphabet holds exactly the characters that
  // IsCipherCharacter admits, in byte order.
  for (int code = 0; code < 256; ++code) {
    if (IsCipherCharacter(static_cast<char>(code))) alphabet += static_cast<char>(code);
  }
  std::vector<std::string> lines;
  // A count of zero gives an empty vector.
  while (lines.size() < count) {
    std::string line = alphabet;
    // A Fisher-Yates shuffle swaps position i-1 with a random position below i. Each line is
    // therefore a permutation in which every cipher character appears exactly once.
    for (std::size_t i = line.size(); i > 1; --i) std::swap(line[i - 1], line[random.Below(i)]);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace korvel::checks
