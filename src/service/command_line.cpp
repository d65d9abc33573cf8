/*
 * Parses command-line switches, each written with a "/" or "-" prefix in any case, into one
 * program action and a silent flag.
 */
#include "service/command_line.h"

#include "util/text.h"

namespace korvel::service {

bool IsSwitch(std::string_view argument, std::string_view name) {
  // A bare "/" or "-" leaves an empty name, which matches none of the switches used here.
  if (argument.empty() || (argument.front() != '/' && argument.front() != '-')) return false;
  return util::EqualsIgnoreCaseAscii(argument.substr(1), name);
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  bool install = false;
  bool uninstall = false;
  bool console = false;
  bool check = false;
  bool help = false;
  bool version = false;
  CommandLine result;
  for (const std::string& argument : arguments) {
    // Switches are collected across all arguments before one action is chosen, so their order does
    // not matter: "/CONSOLE /INSTALL" installs.
    install = install || IsSwitch(argument, "INSTALL");
    uninstall = uninstall || IsSwitch(argument, "UNINSTALL");
    console = console || IsSwitch(argument, "CONSOLE");
    check = check || IsSwitch(argument, "CHECK");
    // "--help" and "--version" match only exactly, while "-help" matches through IsSwitch.
    help = help || argument == "--help" || IsSwitch(argument, "?") || IsSwitch(argument, "HELP");
    version = version || argument == "--version" || IsSwitch(argument, "VERSION");
    result.silent = result.silent || IsSwitch(argument, "SILENT");
  }
  if (help) {
    result.action = ProgramAction::Help;
  } else if (version) {
    result.action = ProgramAction::Version;
  } else if (install) {
    result.action = ProgramAction::Install;
  } else if (uninstall) {
    result.action = ProgramAction::Uninstall;
  } else if (check) {
    result.action = ProgramAction::Check;
  } else if (console) {
    result.action = ProgramAction::Console;
  }
  return result;
}

}  // namespace korvel::service
