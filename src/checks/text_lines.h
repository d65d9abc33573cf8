#pragma once

#include <cstddef>
#include <string_view>

namespace korvel::checks {

// A file read as lines ends at its first NUL byte.
inline std::string_view TextBeforeNul(std::string_view content) {
  return content.substr(0, content.find('\0'));
}

// Calls visit(line, start) for every line of text, cut as util::SplitLines cuts them (at CR LF,
// a lone LF or a lone CR; a final line break makes no empty last line), with start the offset
// of the line in text. Nothing is copied: a request of a million empty lines costs no more
// memory than its bytes. text must already end where the lines end (TextBeforeNul).
template <class Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      visit(text.substr(start), start);
      return;
    }
    visit(text.substr(start, end - start), start);
    const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    start = end + (crLf ? 2 : 1);
  }
}

}  // namespace korvel::checks
