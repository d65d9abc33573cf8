// Kept apart from NativePlatform, so that a program using only these links no journal.
#include "platform/platform.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process_environment.h"

namespace korvel::platform {

ProgramPlatform& NativeProgramPlatform() {
  static posix::PosixFileSystem files;
  static posix::PosixClock clock;
  static posix::PosixProcessEnvironment environment;
  static ProgramPlatform platform{files, clock, environment};
  return platform;
}

}  // namespace korvel::platform
