#include "platform/platform.h"
#include "platform/posix/journal_event_log.h"
#include "platform/posix/posix_backend.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process_environment.h"

namespace korvel::platform {

Platform& NativePlatform() {
  static posix::PosixFileSystem files;
  static posix::PosixClock clock;
  static const std::unique_ptr<ProcessControl> processes = posix::MakePosixProcessControl();
  static posix::PosixProcessEnvironment environment;
  static posix::JournalEventLog events;
  static Platform platform{files, clock, *processes, environment, events};
  return platform;
}

}  // namespace korvel::platform
