#include "service/program.h"

#include "service/command_line.h"
#include "service/console_run.h"
#include "service/installer.h"
#include "service/korvel_hol_service.h"
#include "service/service_home.h"
#include "service/service_run.h"
#include "service/worker_monitor.h"
#include "util/paths.h"
#include "util/protocol.h"

namespace korvel::service {
namespace {

int RunWithWorker(const ProgramSetting& setting, WorkerMonitor& monitor, bool inConsole) {
  const relay::ServiceHome home =
      DecideServiceHome(setting.executablePath, setting.host.ManagedDirectories(), inConsole);
  TKorvelHOLService module([&] { return setting.startWorker(monitor, home); });
  if (inConsole) return RunInConsole(setting.host, module, monitor);
  return RunAsService(setting.host, setting.events, util::FileNamePart(setting.executablePath),
                      module, monitor);
}

// The exchange directories of the settings that the installed service will read, for a
// service manager that keeps its own directories for it (and the rest read-only).
std::vector<std::string> WritableDirectories(const ProgramSetting& setting) {
  const std::optional<platform::ServiceDirectories> managed = setting.host.ManagedDirectories();
  if (!managed) return {};
  return ExchangeDirectories(
      setting.files, DecideServiceHome(setting.executablePath, managed, false).settingsPath);
}

}  // namespace

int RunProgram(const std::vector<std::string>& arguments, const ProgramSetting& setting) {
  const CommandLine commandLine = ParseCommandLine(arguments);
  if (commandLine.silent) setting.host.SetUnattended();
  switch (commandLine.action) {
    case ProgramAction::Install:
      return InstallService(setting.host, setting.executablePath, WritableDirectories(setting),
                            commandLine.silent);
    case ProgramAction::Uninstall:
      return UninstallService(setting.host, commandLine.silent);
    case ProgramAction::Console: {
      auto toConsole = [&](std::string_view line) { setting.host.ConsoleLine(line); };
      WorkerMonitor monitor(toConsole, toConsole);
      return RunWithWorker(setting, monitor, true);
    }
    case ProgramAction::RunService:
      break;
  }
  WorkerMonitor monitor(
      [&](std::string_view text) { setting.events.Error(protocol::kServiceName, text); }, {});
  return RunWithWorker(setting, monitor, false);
}

}  // namespace korvel::service
