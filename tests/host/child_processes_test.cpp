/*
 * Checks that KillAllClientProcesses ends only running processes whose name is tarnex.exe, that
 * BuildChildCommand joins directories and request name into program, argument list and display
 * text, and that FakeProcessControl handles ids as the relay's tests rely on. The fake keeps every
 * launch, kill and release in calls(), in the order made; CallTrace turns that list into one
 * string per call so a whole sequence is compared in one expectation.
 */
#include "host/child_processes.h"

#include <gtest/gtest.h>

#include "support/fake_process_control.h"

namespace korvel::host {
namespace {

using testing::FakeProcessControl;
using Kind = FakeProcessControl::Call::Kind;

// The calls as "kind id" / "privilege name on|off" lines, for comparing whole sequences.
std::vector<std::string> CallTrace(const FakeProcessControl& processes) {
  std::vector<std::string> trace;
  for (const auto& call : processes.calls()) {
    // Only the three call kinds are handled; each adds exactly one line, keeping the trace as long
    // as calls().
    switch (call.kind) {
      case Kind::Launch:
        trace.push_back("launch " + std::to_string(call.id));
        break;
      case Kind::Kill:
        trace.push_back("kill " + std::to_string(call.id));
        break;
      case Kind::Release:
        trace.push_back("release " + std::to_string(call.id));
        break;
    }
  }
  return trace;
}

// The name must match tarnex.exe whole and without regard to case: a prefix, a suffix, a truncated
// extension, a leading space, an empty name or an accented letter leaves the process running.
TEST(KillAllClientProcessesTest, EndsExactlyTheProcessesNamedTarnexExe) {
  FakeProcessControl processes;
  struct Case {
    platform::ProcessId id;
    const char* name;
    bool ended;
  };
  const Case cases[] = {
      {10, "tarnex.exe", true},    {11, "TARNEX.EXE", true},      {12, "Tarnex.exe", true},
      {20, "xtarnex.exe", false},  {21, "tarnex.exe.bak", false}, {22, "tarnex.ex", false},
      {23, "tarnex", false},       {24, " tarnex.exe", false},    {25, "", false},
      {26, "korvelholsvc", false}, {27, "tarnéx.exe", false},
  };
  for (const Case& c : cases) processes.AddProcess(c.id, c.name);
  processes.AddProcess(30, "tarnex.exe");
  processes.MarkEnded(30);  // already gone: not listed any more

  KillAllClientProcesses(processes);

  for (const Case& c : cases) {
    EXPECT_EQ(processes.StateOf(c.id),
              c.ended ? FakeProcessControl::State::Killed : FakeProcessControl::State::Running)
        << "\"" << c.name << "\"";
  }
  // Exactly 10, 11 and 12 are killed, in that order, so the ended process 30 is not touched;
  // nothing is released.
  EXPECT_EQ(processes.killed(), (std::vector<platform::ProcessId>{10, 11, 12}));
  EXPECT_TRUE(processes.released().empty()) << "releasing is the caller's business";
}

// A process with another name draws no call at all, not even a kill attempt.
TEST(KillAllClientProcessesTest, WithNoClientRunningEndsNothing) {
  FakeProcessControl processes;
  processes.AddProcess(1, "systemd");
  KillAllClientProcesses(processes);
  EXPECT_TRUE(processes.calls().empty());
}

// The program is the service directory plus tarnex.exe, and the request path is the link directory
// plus the file name; quotes and the dollar sign inside the name pass through unchanged within a
// single argument.
TEST(BuildChildCommandTest, PassesTheTakenRequestAndResponseDirectoryAsSingleArguments) {
  const ChildCommand command = BuildChildCommand("/opt/korvel svc/", "/srv/link dir/",
                                                 "claim \"1\" $x.hlt", "/srv/resp dir/");
  EXPECT_EQ(command.program, "/opt/korvel svc/tarnex.exe");
  EXPECT_EQ(command.arguments,
            (std::vector<std::string>{"/srv/link dir/claim \"1\" $x.hlt", "/srv/resp dir/", "/k"}));
  // Quoted program, quoted request path, the response directory bare, then /k.
  EXPECT_EQ(
      command.displayText,
      "\"/opt/korvel svc/tarnex.exe\" \"/srv/link dir/claim \"1\" $x.hlt\" /srv/resp dir/ /k");
}

// The same joining with backslash directories: "C:\Link\" plus "ABC.hlt" gives the quoted request
// path, followed by the bare response directory and /k.
TEST(BuildChildCommandTest, FormsTheCommandLineOfTheExampleInstallation) {
  const ChildCommand command =
      BuildChildCommand("C:\\Svc\\", "C:\\Link\\", "ABC.hlt", "C:\\Resp\\");
  EXPECT_EQ(command.displayText, "\"C:\\Svc\\tarnex.exe\" \"C:\\Link\\ABC.hlt\" C:\\Resp\\ /k");
}

// The fake stands in for the process backend in the relay's tests; its id rules must hold.
TEST(FakeProcessControlTest, KeepsIdsLikeTheBackendAndRecordsReuse) {
  FakeProcessControl processes;
  // Scripted results are used in order: the first launch fails, the second gets id 500, and once
  // the script is used up the fake hands out 1000.
  processes.ScriptLaunch(std::nullopt);
  processes.ScriptLaunch(500);
  EXPECT_TRUE(processes.Launch("/svc/tarnex.exe", {"a"}).failed());
  // The failed launch is still recorded, so there are three launches, and it shows as "launch 0"
  // in the trace below.
  EXPECT_EQ(processes.Launch("/svc/tarnex.exe", {"b"}).value(), 500u);
  EXPECT_EQ(processes.Launch("/svc/tarnex.exe", {"c"}).value(), 1000u);
  ASSERT_EQ(processes.launches().size(), 3u);
  EXPECT_EQ(processes.launches()[1].arguments, std::vector<std::string>{"b"});
  // The name reported for a launched id is the last part of the launched program's path.
  EXPECT_EQ(processes.ExeName(500).value(), "tarnex.exe");

  // An ended child keeps its id, nameless, until it is released.
  processes.MarkEnded(500);
  EXPECT_FALSE(processes.IsRunning(500));
  EXPECT_TRUE(processes.ExeName(500).failed());
  // Until it is released, the ended child's id 500 is still listed, next to the running 1000.
  EXPECT_EQ(processes.ListProcessIds().value(), (std::vector<platform::ProcessId>{500, 1000}));
  processes.Release(500);
  EXPECT_EQ(processes.ListProcessIds().value(), std::vector<platform::ProcessId>{1000});

  // Another process takes the id; a forced end now would hit a stranger, and says so.
  processes.ReuseId(500, "tarnex.exe");
  EXPECT_TRUE(processes.IsRunning(500));
  platform::IgnoreFailure(processes.Kill(500));
  platform::IgnoreFailure(processes.Kill(1000));
  ASSERT_EQ(processes.calls().size(), 6u);
  EXPECT_TRUE(processes.calls()[4].afterRelease);
  EXPECT_FALSE(processes.calls()[5].afterRelease);
  EXPECT_EQ(CallTrace(processes),
            (std::vector<std::string>{"launch 0", "launch 500", "launch 1000", "release 500",
                                      "kill 500", "kill 1000"}));
}

}  // namespace
}  // namespace korvel::host
