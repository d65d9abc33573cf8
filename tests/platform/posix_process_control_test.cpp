// The POSIX process backend against real processes, inspected through /proc.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/posix/posix_process_control.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

// Declared for the direct posix_spawn call below, which starts a process with the test's own
// environment, outside the control under test.
extern char** environ;

namespace korvel::platform {
namespace {

namespace fs = std::filesystem;
using testing::WaitUntil;

// Path of an entry under /proc for a process, e.g. pid 42 and "stat" give /proc/42/stat.
std::string ProcFile(ProcessId pid, const std::string& entry) {
  return "/proc/" + std::to_string(pid) + "/" + entry;
}

// A file that cannot be opened, such as the entry of a process already collected, yields an empty
// string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The state letter of a process, 0 once it has been collected.
char StateOf(ProcessId pid) {
  const std::string stat = ReadAll(ProcFile(pid, "stat"));
  // The command name sits in parentheses and may itself hold spaces or ')', so the last ')' is
  // taken and the state letter is one blank after it. For example, "123 (sleep) S 1" has ')' at 10
  // and 'S' at 12. An empty read has no ')' and gives 0.
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Fields of /proc/<pid>/stat after the command name: [0] state, [1] ppid, [2] pgrp, ...
std::vector<std::string> StatFields(ProcessId pid) {
  const std::string stat = ReadAll(ProcFile(pid, "stat"));
  // Skips the closing parenthesis and its blank, so that fields split on whitespace start at the
  // state.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

std::string StatusValue(ProcessId pid, const std::string& key) {
  std::istringstream status(ReadAll(ProcFile(pid, "status")));
  for (std::string line; std::getline(status, line);) {
    // A prefix test at position 0 that includes the colon, so "SigBlk" matches only its own line;
    // the value starts after the tabs and blanks that follow the colon.
    if (line.rfind(key + ":", 0) == 0) {
      const std::size_t start = line.find_first_not_of(" \t", key.size() + 1);
      return start == std::string::npos ? "" : line.substr(start);
    }
  }
  // An absent key gives an empty string.
  return {};
}

std::vector<std::string> SplitNul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Every part is ended by a NUL, as in cmdline and environ. An empty argument appears as two NULs
  // in a row and comes back as an empty string, and text after the last NUL is dropped.
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  return parts;
}

// Argument and environment areas of a child read empty for a moment after its start, until
// the new program is set up.
std::vector<std::string> ProgramArea(ProcessId pid, const std::string& entry) {
  std::string content;
  // The lambda keeps its last read in content, so the parsed area is the one that was seen to be
  // filled.
  EXPECT_TRUE(WaitUntil([&] { return !(content = ReadAll(ProcFile(pid, entry))).empty(); }))
      << entry;
  return SplitNul(content);
}

// Once the kernel has reaped a process, its /proc directory, and so its stat entry, is gone; a
// zombie still has one.
bool Collected(ProcessId pid) { return !fs::exists(ProcFile(pid, "stat")); }

class PosixProcessControlTest : public ::testing::Test {
 protected:
  // Kill may fail for a child that already ended, so its result is ignored; each child is then
  // released so that the control can reap it.
  void TearDown() override {
    for (const ProcessId pid : started_) {
      platform::IgnoreFailure(control_.Kill(pid));
      control_.Release(pid);
    }
    // Later calls collect what was still dying at its release.
    EXPECT_TRUE(WaitUntil([&] {
      // Called only for its effect; the list itself is dropped.
      platform::IgnoreFailure(control_.ListProcessIds());
      return std::all_of(started_.begin(), started_.end(), Collected);
    })) << "a child was left behind";
  }

  // Only a successful launch is recorded for cleanup; a failure returns 0, which each caller
  // rejects with ASSERT_NE.
  ProcessId Start(const std::string& program, const std::vector<std::string>& arguments) {
    const platform::Result<ProcessId> pid = control_.Launch(program, arguments);
    EXPECT_TRUE(pid.ok()) << program;
    if (pid.ok()) started_.push_back(pid.value());
    return pid.value_or(0);
  }

  ProcessId StartSleeper() { return Start("/bin/sleep", {"60"}); }

  posix::PosixProcessControl control_;
  std::vector<ProcessId> started_;
  testing::TempDir dir_;
};

TEST_F(PosixProcessControlTest, EveryArgumentArrivesWhole) {
  const std::vector<std::string> awkward = {"C:/Link dir/claim 1.hlt",
                                            "\"quoted\"",
                                            "it's",
                                            "--dash",
                                            "-k",
                                            "/k",
                                            "",
                                            "$(touch " + dir_.path() + "pwned)",
                                            "a;b|c&d>e",
                                            "*",
                                            "back\\slash",
                                            "two\nlines"};
  // The script runs sleep and then ':', so the shell cannot replace itself with sleep and its own
  // cmdline stays readable. "sh" becomes $0, and each awkward string becomes a positional
  // parameter that the script never expands.
  std::vector<std::string> arguments = {"-c", "sleep 60; :", "sh"};
  arguments.insert(arguments.end(), awkward.begin(), awkward.end());
  const ProcessId pid = Start("/bin/sh", arguments);
  ASSERT_NE(pid, 0u);

  // The program path is the first entry of cmdline, ahead of the arguments exactly as given.
  std::vector<std::string> expected = {"/bin/sh"};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(ProgramArea(pid, "cmdline"), expected);
  // The file would exist only if some shell had run the command substitution inside an argument.
  EXPECT_FALSE(dir_.Exists("pwned"));
}

TEST_F(PosixProcessControlTest, ChildInheritsEnvironmentAndDirectoryOfTheMoment) {
  // Set just before the start, as the service publishes variables into its own process.
  ASSERT_EQ(::setenv("KORVEL_PROCESS_TEST", "value with = and blanks", 1), 0);
  const fs::path before = fs::current_path();
  // The variable and the working directory are changed only around the launch and restored right
  // after, so the child can have them only if they are taken at the moment of starting.
  fs::current_path(dir_.path());
  const ProcessId pid = StartSleeper();
  fs::current_path(before);
  ::unsetenv("KORVEL_PROCESS_TEST");
  ASSERT_NE(pid, 0u);

  const std::vector<std::string> environment = ProgramArea(pid, "environ");
  EXPECT_NE(std::find(environment.begin(), environment.end(),
                      "KORVEL_PROCESS_TEST=value with = and blanks"),
            environment.end());
  // canonical resolves links in the temporary path, as the kernel's cwd link does.
  EXPECT_EQ(fs::read_symlink(ProcFile(pid, "cwd")), fs::canonical(dir_.path()));
}

TEST_F(PosixProcessControlTest, ChildGetsNoDescriptorBeyondTheStandardThree) {
  // Descriptors opened without O_CLOEXEC, as a careless library might.
  const int leaky = ::open("/dev/zero", O_RDONLY);
  int pipeEnds[2] = {-1, -1};
  ASSERT_GE(leaky, 0);
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // Both descriptors are still open in the test while the child starts, and are closed only
  // afterwards.
  const ProcessId pid = StartSleeper();
  ::close(leaky);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  ASSERT_NE(pid, 0u);

  // The program may open files of its own for a moment while it starts (its locale data):
  // wait until only what it was given remains. A descriptor of ours never goes away.
  std::set<std::string> descriptors;
  EXPECT_TRUE(WaitUntil([&] {
    descriptors.clear();
    for (const auto& entry : fs::directory_iterator(ProcFile(pid, "fd"))) {
      descriptors.insert(entry.path().filename().string());
    }
    return descriptors == std::set<std::string>{"0", "1", "2"};
  }));
  // Checked again outside the wait, so that a failure prints the descriptors last seen.
  EXPECT_EQ(descriptors, (std::set<std::string>{"0", "1", "2"}));
  // Standard input reads nothing, so a child can never wait on the service's console.
  EXPECT_EQ(fs::read_symlink(ProcFile(pid, "fd/0")), "/dev/null");
}

TEST_F(PosixProcessControlTest, ChildLeadsItsOwnGroupWithCleanSignalHandling) {
  // The service blocks its control signals to read them from a descriptor.
  sigset_t blocked;
  sigset_t previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGUSR1);
  // The test thread's mask and disposition are changed before the launch and restored after it.
  // The child would inherit the blocks and the ignored SIGUSR2 unless launching resets them.
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGUSR2, &ignore, &before);
  const ProcessId pid = StartSleeper();
  ::sigaction(SIGUSR2, &before, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_NE(pid, 0u);

  // Field 2 after the name is the process group; it equals the child's own id only when the child
  // leads a new group.
  EXPECT_EQ(StatFields(pid).at(2), std::to_string(pid)) << "process group";
  // SigBlk and SigIgn are hexadecimal masks in which signal n is bit n-1.
  EXPECT_EQ(std::stoull(StatusValue(pid, "SigBlk"), nullptr, 16), 0u);
  EXPECT_EQ(std::stoull(StatusValue(pid, "SigIgn"), nullptr, 16) & (1ull << (SIGUSR2 - 1)), 0u);
}

TEST_F(PosixProcessControlTest, AStartThatCannotRunGivesNoId) {
  dir_.Write("not executable", "#!/bin/sh\n");
  dir_.MakeDir("a directory");
  // A missing path, a file without execute permission, a directory and an empty name must each
  // fail instead of yielding an id.
  for (const std::string& program :
       {std::string("/nonexistent/tarnex.exe"), dir_ / "not executable", dir_ / "a directory",
        std::string()}) {
    EXPECT_TRUE(control_.Launch(program, {"/k"}).failed()) << program;
  }
}

// The control must not reap a child on its own: after the child ends, listing and Kill leave it a
// zombie, which keeps its id.
TEST_F(PosixProcessControlTest, AnEndedChildKeepsItsIdUntilReleased) {
  const platform::Result<ProcessId> pid = control_.Launch("/bin/true", {});
  ASSERT_TRUE(pid.ok());
  ASSERT_TRUE(WaitUntil([&] { return !control_.IsRunning(pid.value()); }));

  // Ended but not collected: nothing else can be given the id while the row lives.
  platform::IgnoreFailure(control_.ListProcessIds());
  platform::IgnoreFailure(control_.Kill(pid.value()));
  EXPECT_EQ(StateOf(pid.value()), 'Z');
  const std::vector<ProcessId> listed = control_.ListProcessIds().value();
  EXPECT_NE(std::find(listed.begin(), listed.end(), pid.value()), listed.end());
  EXPECT_FALSE(control_.IsRunning(pid.value()));

  control_.Release(pid.value());
  // Release reaps a child that has already ended, so its /proc entry is gone at once.
  EXPECT_TRUE(Collected(pid.value())) << "an ended child is collected at its release";
}

TEST_F(PosixProcessControlTest, AChildReleasedWhileRunningIsCollectedOnceItEnds) {
  const platform::Result<ProcessId> pid = control_.Launch("/bin/sleep", {"0.3"});
  ASSERT_TRUE(pid.ok());
  control_.Release(pid.value());
  // A sleep of 0.3 seconds is still running here, so release cannot reap it yet.
  EXPECT_NE(StateOf(pid.value()), 0) << "released before it ended";
  EXPECT_TRUE(WaitUntil([&] {
    // IsRunning is called for its effect of reaping the released child once it ends; its answer is
    // not used.
    control_.IsRunning(pid.value());
    return Collected(pid.value());
  }));
}

TEST_F(PosixProcessControlTest, KillEndsTheChildAndWhatItStartedAndLeavesNoZombie) {
  const ProcessId pid =
      Start("/bin/sh", {"-c", "sleep 300 & echo $! > \"$0\"; wait", dir_ / "grandchild"});
  ASSERT_NE(pid, 0u);
  ASSERT_TRUE(WaitUntil([&] {
    // The newline shows that the whole id has been written before it is read.
    return dir_.Exists("grandchild") && dir_.Read("grandchild").find('\n') != std::string::npos;
  }));
  const auto grandchild = static_cast<ProcessId>(std::stoul(dir_.Read("grandchild")));
  ASSERT_TRUE(control_.IsRunning(grandchild));

  // Kill reaches the grandchild too, as both share the child's process group.
  platform::IgnoreFailure(control_.Kill(pid));
  EXPECT_TRUE(WaitUntil([&] { return !control_.IsRunning(pid); }));
  // The orphan may linger as a zombie until whoever adopted it collects it.
  EXPECT_TRUE(WaitUntil([&] { return !control_.IsRunning(grandchild); }));

  control_.Release(pid);
  // Emptied so that TearDown does not signal an id that, once reaped, could belong to another
  // process.
  started_.clear();
  EXPECT_TRUE(WaitUntil([&] {
    platform::IgnoreFailure(control_.ListProcessIds());
    return Collected(pid);
  }));
}

TEST_F(PosixProcessControlTest, ProcessesItDidNotStartAreNeverWaitedFor) {
  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  pid_t own = 0;
  // Started directly, so the control has no record of this child.
  ASSERT_EQ(::posix_spawn(&own, program, nullptr, nullptr, argv, environ), 0);
  const auto pid = static_cast<ProcessId>(own);
  ASSERT_TRUE(WaitUntil([&] { return StateOf(pid) == 'Z'; }));

  // None of these calls may reap the foreign zombie; the test's own waitpid then still finds it
  // with its exit status.
  control_.Release(pid);
  platform::IgnoreFailure(control_.Kill(pid));
  platform::IgnoreFailure(control_.ListProcessIds());
  int status = -1;
  EXPECT_EQ(::waitpid(own, &status, WNOHANG), own) << "someone else collected it";
  EXPECT_TRUE(WIFEXITED(status));
}

TEST_F(PosixProcessControlTest, ListHoldsEveryProcessOfTheMachine) {
  // More processes than a fixed list of 1024 ids could hold, with a margin for processes
  // of others that end meanwhile.
  std::set<ProcessId> sleepers;
  // Sleepers are added fifty at a time until the machine has at least 1100 processes, each of them
  // killed and released by TearDown.
  while (control_.ListProcessIds().value().size() < 1100) {
    for (int i = 0; i < 50; ++i) {
      const ProcessId pid = StartSleeper();
      ASSERT_NE(pid, 0u);
      sleepers.insert(pid);
    }
  }

  const std::vector<ProcessId> listed = control_.ListProcessIds().value();
  const std::set<ProcessId> distinct(listed.begin(), listed.end());
  EXPECT_GT(listed.size(), 1024u);
  // No id may appear twice, and the test's own process must appear exactly once.
  EXPECT_EQ(distinct.size(), listed.size());
  EXPECT_EQ(distinct.count(static_cast<ProcessId>(::getpid())), 1u);
  EXPECT_TRUE(std::includes(distinct.begin(), distinct.end(), sleepers.begin(), sleepers.end()));
}

TEST_F(PosixProcessControlTest, IsRunningNamesLiveProcessesOnly) {
  EXPECT_TRUE(control_.IsRunning(static_cast<ProcessId>(::getpid())));
  // Id 0, an id above any Linux pid_max and the largest unsigned value must all be reported as not
  // running.
  for (const ProcessId id : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    EXPECT_FALSE(control_.IsRunning(id)) << id;
  }
  // A further thread has an id of its own that /proc answers for; it is not a process.
  std::atomic<ProcessId> threadId{0};
  std::atomic<bool> done{false};
  std::thread thread([&] {
    // The thread publishes its kernel thread id and stays alive until the check is done, so /proc
    // has an entry for it during the check.
    threadId = static_cast<ProcessId>(::syscall(SYS_gettid));
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  ASSERT_TRUE(WaitUntil([&] { return threadId != 0; }));
  EXPECT_FALSE(control_.IsRunning(threadId));
  done = true;
  thread.join();
}

TEST_F(PosixProcessControlTest, ExeNameIsTheProgramFileNameWithoutDirectory) {
  EXPECT_EQ(control_.ExeName(static_cast<ProcessId>(::getpid())).value_or("<none>"),
            fs::read_symlink("/proc/self/exe").filename().string());
  EXPECT_EQ(control_.ExeName(StartSleeper()).value_or("<none>"), "sleep");

  // A program file removed while it runs still names the process.
  fs::copy_file("/bin/sleep", dir_ / "worker copy.exe");
  const ProcessId copy = Start(dir_ / "worker copy.exe", {"60"});
  ASSERT_NE(copy, 0u);
  fs::remove(dir_ / "worker copy.exe");
  EXPECT_EQ(control_.ExeName(copy).value_or("<none>"), "worker copy.exe");

  // pid_max is one above the highest id the kernel hands out, so no process can have it.
  const auto beyondLimit = static_cast<ProcessId>(std::stoul(ReadAll("/proc/sys/kernel/pid_max")));
  for (const ProcessId id : {0u, beyondLimit, 0xFFFFFFFFu}) {
    EXPECT_TRUE(control_.ExeName(id).failed()) << id;
  }
}

TEST_F(PosixProcessControlTest, EndedChildHasNoName) {
  const ProcessId pid = Start("/bin/true", {});
  ASSERT_TRUE(WaitUntil([&] { return !control_.IsRunning(pid); }));
  // An ended child that is not yet reaped still has an id, yet no program name.
  EXPECT_TRUE(control_.ExeName(pid).failed());
}

// EXPECT_EXIT runs the body in a child process, and setpgid puts that process in a group of its
// own. Exiting with 0 shows that Kill(0) signalled nothing there.
TEST(PosixProcessControlDeathTest, KillOfIdZeroSignalsNoProcessGroup) {
  // kill(0) would end the caller's whole process group; run it in a group of its own.
  EXPECT_EXIT(
      {
        ::setpgid(0, 0);
        posix::PosixProcessControl control;
        platform::IgnoreFailure(control.Kill(0));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvel::platform
