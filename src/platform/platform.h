#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/event_log.h"
#include "platform/file_system.h"
#include "platform/process_control.h"

namespace korvel::platform {

// The native path delimiter and the characters after which a file name starts.
extern const char kPathDelimiter;
extern const char* const kFileNameDelimiters;

// Everything the service asks of the operating system, in one place so that tests can
// substitute any part of it.
struct Platform {
  FileSystem& files;
  Clock& clock;
  ProcessControl& processes;
  ProcessEnvironment& environment;
  EventLog& events;
};

// The machine-wide environment store named by a setting (empty: the backend's default).
std::unique_ptr<MachineEnvironment> OpenMachineEnvironment(const std::string& storeSetting);

// Full path of the running executable.
std::string ExecutablePath();

// Id of the running process.
ProcessId CurrentProcessId();

// The backend of this build, one per process.
Platform& NativePlatform();

// The part of the backend that a plain program needs: its files, clock and own environment,
// the same objects that NativePlatform hands out. A program that uses nothing else (the
// stand-in child, started once for every relayed request) then links and loads nothing for
// process control, the event log or the service manager.
struct ProgramPlatform {
  FileSystem& files;
  Clock& clock;
  ProcessEnvironment& environment;
};
ProgramPlatform& NativeProgramPlatform();

}  // namespace korvel::platform
