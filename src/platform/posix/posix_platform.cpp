/*
 * Assembles the native Platform once, from the program platform's files, clock and environment
 * plus a process control and journal event log held in function-local statics.
 */
#include "platform/platform.h"
#include "platform/posix/journal_event_log.h"
#include "platform/posix/posix_backend.h"

namespace korvel::platform {

Platform& NativePlatform() {
  ProgramPlatform& program = NativeProgramPlatform();
  static const std::unique_ptr<ProcessControl> processes = posix::MakePosixProcessControl();
  static posix::JournalEventLog events;
  static Platform platform{program.files, program.clock, *processes, program.environment, events};
  return platform;
}

}  // namespace korvel::platform
