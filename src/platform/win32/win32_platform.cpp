/*
 * Builds the process-wide platform objects as function-local statics, created on the first call
 * and shared by every later caller.
 */
#include "platform/platform.h"
#include "win32/win32_clock.h"
#include "win32/win32_event_log.h"
#include "win32/win32_file_system.h"
#include "win32/win32_process_control.h"
#include "win32/win32_process_environment.h"

namespace korvel::platform {

ProgramPlatform& NativeProgramPlatform() {
  static win32::Win32FileSystem files;
  static win32::Win32Clock clock;
  static win32::Win32ProcessEnvironment environment;
  static ProgramPlatform platform{files, clock, environment};
  return platform;
}

// Reuses the files, clock and environment of NativeProgramPlatform, so both views share one file
// system and its sealed handles.
Platform& NativePlatform() {
  ProgramPlatform& program = NativeProgramPlatform();
  static win32::Win32ProcessControl processes;
  static win32::Win32EventLog events;
  static Platform platform{program.files, program.clock, processes, program.environment, events};
  return platform;
}

}  // namespace korvel::platform
