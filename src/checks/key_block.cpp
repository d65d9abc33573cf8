#include "checks/key_block.h"

#include <algorithm>

#include "checks/request_markers.h"
#include "checks/text_lines.h"
#include "util/error.h"
#include "util/file_text.h"
#include "util/text.h"

namespace korvel::checks {

std::vector<std::string> CutKeyBlock(std::vector<std::string> keyFileLines) {
  const auto begin = std::find_if(keyFileLines.begin(), keyFileLines.end(), [](const auto& line) {
    return ContainsMarker(line, kBeginDocMarker);
  });
  // Lines are dropped from the front until one holds the marker; with none left, the next
  // look at the first line is out of bounds.
  if (begin == keyFileLines.end()) throw Error("List index out of bounds (0)");
  keyFileLines.erase(keyFileLines.begin(), begin + 1);

  const auto lastWithoutEnd =
      std::find_if(keyFileLines.rbegin(), keyFileLines.rend(),
                   [](const auto& line) { return !ContainsMarker(line, kEndDocMarker); });
  if (lastWithoutEnd != keyFileLines.rend()) {
    keyFileLines.erase(std::prev(lastWithoutEnd.base()), keyFileLines.end());
  }
  return keyFileLines;
}

std::string_view CutKeyBlockText(std::string_view keyFileText) {
  const std::string_view text = TextBeforeNul(keyFileText);
  bool begun = false;                    // the first "BEGINDOC,0" line has passed
  std::size_t blockStart = text.size();  // the line after it
  std::size_t blockEnd = text.size();    // the last line after it without "ENDDOC,0"
  bool cut = false;
  ForEachLine(text, [&](std::string_view line, std::size_t start) {
    if (!begun) {
      begun = ContainsMarker(line, kBeginDocMarker);
      return;
    }
    if (blockStart == text.size()) blockStart = start;
    if (!ContainsMarker(line, kEndDocMarker)) {
      blockEnd = start;
      cut = true;
    }
  });
  if (!begun) throw Error("List index out of bounds (0)");
  return text.substr(blockStart, (cut ? blockEnd : text.size()) - blockStart);
}

std::vector<std::string> ReadKeyBlock(platform::FileSystem& files, const std::string& path,
                                      std::uint64_t maxBytes) {
  return util::SplitLines(CutKeyBlockText(util::ReadFileText(files, path, maxBytes)));
}

}  // namespace korvel::checks
