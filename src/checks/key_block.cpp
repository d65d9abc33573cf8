#include "checks/key_block.h"

#include <algorithm>

#include "checks/request_markers.h"
#include "util/error.h"
#include "util/file_text.h"
#include "util/text.h"

namespace korvel::checks {
namespace {

bool Contains(const std::string& line, std::string_view marker) {
  return util::UpperAscii(line).find(marker) != std::string::npos;
}

}  // namespace

std::vector<std::string> CutKeyBlock(std::vector<std::string> keyFileLines) {
  const auto begin = std::find_if(keyFileLines.begin(), keyFileLines.end(),
                                  [](const auto& line) { return Contains(line, kBeginDocMarker); });
  // Lines are dropped from the front until one holds the marker; with none left, the next
  // look at the first line is out of bounds.
  if (begin == keyFileLines.end()) throw Error("List index out of bounds (0)");
  keyFileLines.erase(keyFileLines.begin(), begin + 1);

  const auto lastWithoutEnd =
      std::find_if(keyFileLines.rbegin(), keyFileLines.rend(),
                   [](const auto& line) { return !Contains(line, kEndDocMarker); });
  if (lastWithoutEnd != keyFileLines.rend()) {
    keyFileLines.erase(std::prev(lastWithoutEnd.base()), keyFileLines.end());
  }
  return keyFileLines;
}

std::vector<std::string> ReadKeyBlock(platform::FileSystem& files, const std::string& path) {
  return CutKeyBlock(util::ReadFileLines(files, path));
}

}  // namespace korvel::checks
