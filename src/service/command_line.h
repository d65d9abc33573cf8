#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel::service {

enum class ProgramAction {
  RunService,  // no switch: run under the service manager
  Install,
  Uninstall,
  Console,  // run the worker in the foreground until interrupted
  Check,    // read the settings as the worker would and report what is wrong, starting nothing
  Help,     // print the usage
  Version,  // print the version
};

struct CommandLine {
  ProgramAction action = ProgramAction::RunService;
  bool silent = false;  // no message on a successful install or uninstall
};

// True when argument is "/" or "-" followed by name, without regard to case.
bool IsSwitch(std::string_view argument, std::string_view name);

// Reads the switches from the arguments after the program name, each argument as a whole.
// "--help", "/?" (or "/HELP") win over "--version" (or "/VERSION"), these over "INSTALL",
// which wins over "UNINSTALL", and both over "CHECK" and "CONSOLE".
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace korvel::service
