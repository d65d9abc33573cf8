#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "checks/random_source.h"

namespace korvel::checks {

// Header line of the requests this client writes, five comma-separated fields:
//   HOLREQ,<kind>,<name>,<number of body lines>,<enciphered checksum>
// The service reads only field 5; the rest is for people and the child program.
inline constexpr std::string_view kHeaderTag = "HOLREQ";
inline constexpr std::string_view kDefaultRequestKind = "REQUEST";
inline constexpr std::string_view kLogRequestKind = "LOG";
inline constexpr std::string_view kKeyReplacementKind = "SETKEYS";
inline constexpr std::size_t kDefaultKeyLineCount = 16;

// 1 to 100 ASCII letters, digits, "_", "-" and ".", not starting with ".": safe as a file
// name on every platform and as a header field.
bool IsValidRequestName(std::string_view name);
// 1 to 32 ASCII letters, digits, "_" and "-".
bool IsValidRequestKind(std::string_view kind);
// "hol" followed by 12 random hexadecimal digits.
std::string RandomRequestName(RandomSource& random);

// The whole text of a request that passes the service's security check when the service
// holds keyBlock (the lines cut out of its key file): the header line with the body's
// checksum, in decimal, enciphered into field 5, then the body bytes unchanged. Raises
// korvel::Error when the name or kind is not valid, the body holds a NUL byte (the service
// would check only the part before it), the text would be taken for a log request or a key
// replacement, or the keys cannot encipher the checksum.
std::string BuildCheckedRequest(const std::vector<std::string>& keyBlock, std::string_view kind,
                                std::string_view name, std::string_view body, RandomSource& random);

// A log request: the body line "GETJAVALOG,". Raises korvel::Error for an invalid name.
std::string BuildLogRequest(std::string_view name);

// A key replacement that the service stores as its key file and from which it cuts exactly
// newKeyLines again:
//   HOLREQ,SETKEYS,<name>,<m>,
//   BEGINDOC,0
//   <key line 1> ... <key line m>
//   SETKEYS,0          (removed by the cut together with the final line)
//   ENDDOC,0
// The same text serves as a key file for this client. Raises korvel::Error when the name is
// invalid, the key lines would not come back whole (no line with characters, a line break or
// NUL inside a line, trailing empty lines) or the text would be taken for a log request.
std::string BuildKeyReplacementRequest(const std::vector<std::string>& newKeyLines,
                                       std::string_view name);

// count fresh key lines, each a random arrangement of all 93 cipher characters (printable,
// no blank, no comma). A line that holds every cipher character, used as output and step
// line, can walk from any position to any other, so any text over those characters can be
// enciphered; and without a comma no line can hold a request marker.
std::vector<std::string> GenerateKeyLines(RandomSource& random, std::size_t count);

}  // namespace korvel::checks
