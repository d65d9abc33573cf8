#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace korvel::checks {

// Cuts the key block out of the lines of a key file:
// - every line up to and including the first one that contains "BEGINDOC,0" goes; when no
//   line contains it, korvel::Error "List index out of bounds (0)" is raised;
// - then the last line that does not contain "ENDDOC,0" goes together with every line after
//   it (nothing goes when every remaining line contains "ENDDOC,0").
// Markers are found in any letter case. A key file that ends "... keys, X, ENDDOC,0" so
// yields the keys without X; writers of key files place one sacrificial line before the
// final "ENDDOC,0" line.
std::vector<std::string> CutKeyBlock(std::vector<std::string> keyFileLines);

// The same cut on the key file's whole text: the part of it that holds the key block's lines,
// with their line breaks as written. Nothing is copied, so a large key file costs no more
// than its bytes.
std::string_view CutKeyBlockText(std::string_view keyFileText);

// Reads the key file at path (raising the "Cannot open file" error when it cannot be read or
// holds more than maxBytes) and cuts its key block.
std::vector<std::string> ReadKeyBlock(platform::FileSystem& files, const std::string& path,
                                      std::uint64_t maxBytes = 16 * 1024 * 1024);

}  // namespace korvel::checks
