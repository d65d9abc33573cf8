// ExpandRuns on any text and marker: fails only for an empty text, and never grows a text
// by more than three times (a triple of three characters yields at most nine).
#include <cstdlib>
#include <string>

#include "checks/phrase_encryption.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char marker = static_cast<char>(data[0]);
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    const std::string expanded = korvel::checks::TPhraseEncPresharedKeys::ExpandRuns(text, marker);
    if (text.empty() || expanded.size() > 3 * text.size()) std::abort();
    // Without the marker the text comes through unchanged.
    if (text.find(marker) == std::string::npos && expanded != text) std::abort();
  } catch (const korvel::Error&) {
    if (!text.empty()) std::abort();
  }
  return 0;
}
