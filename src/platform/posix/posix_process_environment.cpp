/*
 * Reads and sets process environment variables through getenv and setenv. Both calls hold one
 * process-wide mutex, so a Set through this class never changes the environment while a Get copies
 * a value out.
 */
#include "platform/posix/posix_process_environment.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/posix/errno_error.h"

namespace korvel::platform::posix {
namespace {

std::mutex& EnvironmentMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string PosixProcessEnvironment::Get(const std::string& name) {
  std::lock_guard lock(EnvironmentMutex());
  const char* value = std::getenv(name.c_str());
  // An unset variable reads as an empty string, the same as one set to empty.
  return value == nullptr ? std::string() : std::string(value);
}

Status PosixProcessEnvironment::Set(const std::string& name, const std::string& value) {
  std::lock_guard lock(EnvironmentMutex());
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) return ErrnoError(errno, name);
  return Ok();
}

}  // namespace korvel::platform::posix
