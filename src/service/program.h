#pragma once

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/event_log.h"
#include "platform/file_system.h"
#include "platform/service_host.h"
#include "relay/hicol_thread.h"
#include "service/service_worker.h"

namespace korvel::service {

// What the program entry runs with.
struct ProgramSetting {
  platform::ServiceHost& host;
  platform::EventLog& events;
  platform::FileSystem& files;
  std::string executablePath;
  // Creates and starts the worker with its home, reporting to observer; called by ServiceStart.
  std::function<std::unique_ptr<ServiceWorker>(relay::WorkerObserver& observer,
                                               const relay::ServiceHome& home)>
      startWorker;
  // Where --help, --version and /CHECK print.
  std::ostream* out = &std::cout;
  // Ends the process at once, without destructors or the worker's shut-down work: what a
  // system shutdown calls for. Tests record the call instead.
  std::function<void(int exitCode)> endProcess = [](int exitCode) { std::_Exit(exitCode); };
};

// The program: reads the switches from the arguments after the program name, then prints its
// usage or version, checks its settings, installs, uninstalls, runs in the console or runs
// as a service. Returns the exit code.
int RunProgram(const std::vector<std::string>& arguments, const ProgramSetting& setting);

// The --help text.
std::string ProgramUsage();

}  // namespace korvel::service
