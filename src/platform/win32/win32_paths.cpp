#include "platform/platform.h"
#include "platform/win32/win32_api.h"

namespace korvel::platform {

const char kPathDelimiter = '\\';
const char* const kFileNameDelimiters = "\\:";

std::string ExecutablePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return {};  // longer than any path the system allows
    path.resize(path.size() * 2);         // truncated: try with more room
  }
}

}  // namespace korvel::platform
