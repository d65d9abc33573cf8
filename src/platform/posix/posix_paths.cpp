/*
 * Gives the POSIX path delimiters, the running program's path and the current process id.
 */
#include <unistd.h>

#include <climits>

#include "platform/platform.h"

namespace korvel::platform {

const char kPathDelimiter = '/';
const char* const kFileNameDelimiters = "/";

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink adds no terminating NUL, so n sets the length; a failure returns an empty path.
  if (n <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

ProcessId CurrentProcessId() { return static_cast<ProcessId>(::getpid()); }

}  // namespace korvel::platform
