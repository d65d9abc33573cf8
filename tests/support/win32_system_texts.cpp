/*
 * Produces the system's message texts for file-not-found and sharing-violation errors through
 * FormatMessageA, with language 0 so the system chooses.
 */
#include <windows.h>

#include "support/system_texts.h"

namespace korvel::testing {
namespace {

std::string SystemText(DWORD code) {
  char buffer[512] = {};
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, buffer, sizeof buffer, nullptr);
  // On failure FormatMessageA returns length 0, so the text is empty.
  std::string text(buffer, length);
  while (!text.empty() &&
         (text.back() == '.' || text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

std::string MissingFileText() { return SystemText(ERROR_FILE_NOT_FOUND); }

std::string HeldFileText() { return SystemText(ERROR_SHARING_VIOLATION); }

}  // namespace korvel::testing
