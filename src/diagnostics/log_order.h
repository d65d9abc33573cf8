#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel::diagnostics {

// The 17 characters of a log file's opening time stamp "yyyy-mm-dd hh:mm:ss,zzz" without
// its separators: characters 1-4, 6-7, 9-10, 12-13, 15-16, 18-19 and 21-23 of the content.
// A shorter content gives the characters that exist.
std::string TimeKey(std::string_view content);

struct KeyedLogFile {
  std::string timeKey;
  std::string path;
};

// Paths newest first: entries "time key=path" sorted by the locale's case-insensitive
// comparison, then taken from the last to the first.
std::vector<std::string> OrderNewestFirst(const std::vector<KeyedLogFile>& files);

}  // namespace korvel::diagnostics
