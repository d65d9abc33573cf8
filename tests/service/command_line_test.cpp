#include "service/command_line.h"

#include <gtest/gtest.h>

namespace korvel::service {
namespace {

struct SwitchCase {
  std::vector<std::string> arguments;
  ProgramAction action;
  bool silent;
};

TEST(CommandLineTest, ReadsEachArgumentAsAWholeSwitch) {
  const std::vector<SwitchCase> cases = {
      {{}, ProgramAction::RunService, false},
      {{"/INSTALL"}, ProgramAction::Install, false},
      {{"-install"}, ProgramAction::Install, false},
      {{"/InStAlL"}, ProgramAction::Install, false},
      {{"-UNINSTALL"}, ProgramAction::Uninstall, false},
      {{"/uninstall", "-Silent"}, ProgramAction::Uninstall, true},
      {{"/SILENT", "/install"}, ProgramAction::Install, true},
      // Install wins, in either order.
      {{"/UNINSTALL", "/INSTALL"}, ProgramAction::Install, false},
      {{"-install", "-uninstall"}, ProgramAction::Install, false},
      {{"/console"}, ProgramAction::Console, false},
      {{"/CONSOLE", "/UNINSTALL"}, ProgramAction::Uninstall, false},
      {{"/check"}, ProgramAction::Check, false},
      {{"-CHECK", "/console"}, ProgramAction::Check, false},
      {{"/CHECK", "/INSTALL"}, ProgramAction::Install, false},
      // Help and version print and end, whatever else is asked for.
      {{"--help"}, ProgramAction::Help, false},
      {{"/?"}, ProgramAction::Help, false},
      {{"-?"}, ProgramAction::Help, false},
      {{"/Help", "/INSTALL"}, ProgramAction::Help, false},
      {{"--version"}, ProgramAction::Version, false},
      {{"/VERSION", "/UNINSTALL"}, ProgramAction::Version, false},
      {{"--version", "--help"}, ProgramAction::Help, false},
      {{"--HELP"}, ProgramAction::RunService, false},
      {{"?"}, ProgramAction::RunService, false},
      // No lead character, another lead character, a doubled one, a longer or shorter word,
      // or a switch inside a larger argument: none is a switch.
      {{"INSTALL"}, ProgramAction::RunService, false},
      {{"\\INSTALL"}, ProgramAction::RunService, false},
      {{"--install"}, ProgramAction::RunService, false},
      {{"//INSTALL"}, ProgramAction::RunService, false},
      {{"/INSTALLX"}, ProgramAction::RunService, false},
      {{"/INSTAL"}, ProgramAction::RunService, false},
      {{"/INSTALL /SILENT"}, ProgramAction::RunService, false},
      {{" /INSTALL"}, ProgramAction::RunService, false},
      {{"/"}, ProgramAction::RunService, false},
      {{""}, ProgramAction::RunService, false},
      // Silent alone changes nothing but the flag; unknown arguments are passed over.
      {{"/SILENT"}, ProgramAction::RunService, true},
      {{"extra", "/install", "more"}, ProgramAction::Install, false},
  };
  for (const SwitchCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    const CommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, c.action) << shown;
    EXPECT_EQ(parsed.silent, c.silent) << shown;
  }
}

}  // namespace
}  // namespace korvel::service
