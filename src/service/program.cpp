/*
 * Dispatches the parsed command line to one action. Help and version print text, /CHECK checks the
 * settings the installed service would read, and install and uninstall go to the installer. The
 * console and service runs both build a WorkerMonitor and go through RunWithWorker, which decides
 * the service home, wraps startWorker into the module's factory and hands the module to the
 * matching run. The runs differ in where the monitor writes: the console run sends problems and
 * traces to the console, while the service run sends problems and journal entries to the event log
 * and counts queued requests for the status.
 */
#include "service/program.h"

#include "relay/settings.h"
#include "relay/settings_check.h"
#include "service/command_line.h"
#include "service/console_run.h"
#include "service/installer.h"
#include "service/korvel_hol_service.h"
#include "service/service_home.h"
#include "service/service_run.h"
#include "service/worker_monitor.h"
#include "util/paths.h"
#include "util/protocol.h"
#include "util/version.h"

namespace korvel::service {
namespace {

constexpr const char kUsage[] =
    R"(korvelholsvc - the Korvel HIC Online Service (KorvelHOLService)

Usage:
  korvelholsvc /INSTALL [/SILENT]     register the service (started at boot)
  korvelholsvc /UNINSTALL [/SILENT]   remove the registration
  korvelholsvc /CHECK                 check the settings file; start nothing
  korvelholsvc /CONSOLE               run in the foreground until Ctrl+C
  korvelholsvc --help | /?            this text
  korvelholsvc --version              the version
  korvelholsvc                        run as the service (the service manager does this)

Switches begin with "/" or "-" and may be written in any case. /SILENT leaves out the
message on success; failures are always shown.

Files beside the program: korvelholsvc.inf (settings), cc.dat (the key file), error.txt
(the latest failure), tarnex.exe (the child program), PsiStores (the children's stores).

Settings (NAME=VALUE lines of korvelholsvc.inf, read at every start):
  LINKFILEDIR, RESPONSEDIR       the first directory pair
  LINKFILEDIR.<s>, RESPONSEDIR.<s>  further pairs
  FILESPERCYCLE                  most children running at once (default 32)
  FILEINTERVAL                   pause after intake, ms (default 500)
  USECONTROLFILE*, KEEPHLF       control markers (default on), copying at intake (off)
  LOGREQUESTS                    start, stop and every hand-over in the event log (off)
  ENV-<name>                     NAME^VALUE: a machine-wide environment variable
Flags are on when their value begins with Y or T.

Exit status: 0 success; 1 failure (/CHECK: something to mend).
)";

int RunWithWorker(const ProgramSetting& setting, WorkerMonitor& monitor, bool inConsole) {
  const relay::ServiceHome home =
      DecideServiceHome(setting.executablePath, setting.host.ManagedDirectories(), inConsole);
  // The module, monitor and home all live in this frame for the whole run; the factory reads
  // monitor and home by reference when ServiceStart calls it.
  TKorvelHOLService module([&] { return setting.startWorker(monitor, home); });
  if (inConsole) return RunInConsole(setting.host, module, monitor);
  return RunAsService(setting.host, setting.events, util::FileNamePart(setting.executablePath),
                      module, monitor, setting.endProcess);
}

// The exchange directories of the settings that the installed service will read, for a
// service manager that keeps its own directories for it (and the rest read-only).
std::vector<std::string> WritableDirectories(const ProgramSetting& setting) {
  const std::optional<platform::ServiceDirectories> managed = setting.host.ManagedDirectories();
  // Without managed directories the list is empty, so the installer registers no extra writable
  // directories.
  if (!managed) return {};
  // Reads the settings at the managed configuration path, the one a non-console run uses.
  return ExchangeDirectories(
      setting.files, DecideServiceHome(setting.executablePath, managed, false).settingsPath);
}

int Check(const ProgramSetting& setting) {
  std::ostream& out = *setting.out;
  // The settings file that the service itself reads, wherever its home is.
  // The settings that the installed service reads: under a service manager that keeps
  // directories of its own, those; otherwise (or when none is there yet) beside the program.
  relay::ServiceHome home =
      DecideServiceHome(setting.executablePath, setting.host.ManagedDirectories(), false);
  // Without managed directories DecideServiceHome already returns this home, so the fallback
  // changes the result only under a service manager whose settings file is absent.
  if (!setting.files.FileExists(home.settingsPath)) {
    home = relay::HomeBesideExecutable(setting.executablePath);
  }
  const std::string& path = home.settingsPath;
  const std::vector<std::string> findings = relay::CheckSettings(setting.files, home);
  // Each finding is printed with the path, followed by a total. For example, two findings print
  // two lines and then "2 problems found"; none prints "no problems found" and returns 0.
  for (const std::string& finding : findings) out << path << ": " << finding << "\n";
  if (findings.empty()) {
    out << path << ": no problems found\n";
  } else {
    out << path << ": " << findings.size() << (findings.size() == 1 ? " problem" : " problems")
        << " found\n";
  }
  out.flush();
  return findings.empty() ? 0 : 1;
}

std::size_t CountQueued(platform::FileSystem& files,
                        const std::vector<relay::DirectoryPair>& pairs) {
  std::size_t count = 0;
  for (const relay::DirectoryPair& pair : pairs) {
    // A directory that cannot be scanned counts as zero queued requests instead of failing the
    // status.
    count += files
                 .Scan(pair.linkDir, std::string(protocol::kQueuedMask),
                       platform::ScanFilter::PlainFiles)
                 .value_or({})
                 .size();
  }
  return count;
}

}  // namespace

std::string ProgramUsage() { return kUsage; }

int RunProgram(const std::vector<std::string>& arguments, const ProgramSetting& setting) {
  const CommandLine commandLine = ParseCommandLine(arguments);
  // Set before the switch, so it applies to whichever action follows.
  if (commandLine.silent) setting.host.SetUnattended();
  switch (commandLine.action) {
    case ProgramAction::Help:
      *setting.out << kUsage << std::flush;
      return 0;
    case ProgramAction::Version:
      *setting.out << "korvelholsvc " << kVersion << "\n" << std::flush;
      return 0;
    case ProgramAction::Check:
      return Check(setting);
    case ProgramAction::Install:
      return InstallService(setting.host, setting.executablePath, WritableDirectories(setting),
                            commandLine.silent);
    case ProgramAction::Uninstall:
      return UninstallService(setting.host, commandLine.silent);
    case ProgramAction::Console: {
      // Both the problems and traces sinks go to the console, and no journal is set. Warnings
      // therefore fall back to problems, while notices and request hand-overs write nothing.
      auto toConsole = [&](std::string_view line) { setting.host.ConsoleLine(line); };
      WorkerMonitor monitor(toConsole, toConsole);
      return RunWithWorker(setting, monitor, true);
    }
    // Running as the service falls out of the switch into the code below.
    case ProgramAction::RunService:
      break;
  }
  // The service monitor has no trace sink, so Trace writes nothing.
  MonitorOutputs outputs;
  outputs.problems = [&](std::string_view text) {
    setting.events.Error(protocol::kServiceName, text);
  };
  outputs.journal = [&](const platform::EventEntry& entry) {
    // A failed event-log write is ignored rather than reported.
    platform::IgnoreFailure(setting.events.Write(entry));
  };
  // Gives the monitor a queue count for the status line; the console monitor has none.
  outputs.countQueued = [&](const std::vector<relay::DirectoryPair>& pairs) {
    return CountQueued(setting.files, pairs);
  };
  WorkerMonitor monitor(std::move(outputs));
  return RunWithWorker(setting, monitor, false);
}

}  // namespace korvel::service
