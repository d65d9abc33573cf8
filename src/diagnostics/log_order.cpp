#include "diagnostics/log_order.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/text_compare.h"

namespace korvel::diagnostics {
namespace {

struct CharRange {
  std::size_t start;  // from 0
  std::size_t length;
};

// Year, month, day, hour, minute, second and milliseconds of "yyyy-mm-dd hh:mm:ss,zzz".
constexpr CharRange kTimeKeyRanges[] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {20, 3}};

}  // namespace

std::string TimeKey(std::string_view content) {
  std::string key;
  for (const CharRange& range : kTimeKeyRanges) {
    if (range.start >= content.size()) break;
    key += content.substr(range.start, range.length);
  }
  return key;
}

std::vector<std::string> OrderNewestFirst(const std::vector<KeyedLogFile>& files) {
  // The path travels beside its entry text instead of being cut back out of it: a time key
  // taken from arbitrary content may itself hold "=".
  std::vector<std::pair<std::string, std::string>> entries;
  entries.reserve(files.size());
  for (const KeyedLogFile& file : files) {
    entries.emplace_back(file.timeKey + "=" + file.path, file.path);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return platform::CompareTextIgnoreCase(a.first, b.first) < 0;
  });
  std::vector<std::string> paths;
  paths.reserve(entries.size());
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    paths.push_back(std::move(it->second));
  return paths;
}

}  // namespace korvel::diagnostics
