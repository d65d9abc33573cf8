#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/platform.h"
#include "win32/win32_api.h"

namespace korvel::platform {
namespace {

// Texts are bytes on every stream: the C runtime's text mode would put a CR before every LF
// that a program writes to its standard output or error (and drop CRs it reads). Set once,
// before main, in every program that links the platform layer (they all name the path
// delimiter defined below).
const bool kBinaryStandardStreams = [] {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

}  // namespace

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

ProcessId CurrentProcessId() { return static_cast<ProcessId>(::GetCurrentProcessId()); }

}  // namespace korvel::platform
