// The process promises of platform/process_control.h, through the native backend, with the
// stand-in child program (tarnex.exe, built beside this test) as the child.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "util/paths.h"

namespace korvel::platform {
namespace {

using testing::WaitUntil;

class ProcessControlContract : public ::testing::Test {
 protected:
  ProcessControlContract() {
    // A copy under a name of its own, in a directory with a blank, so that nothing else that
    // looks for tarnex.exe meets it.
    dir_.MakeDir("program dir");
    std::filesystem::copy_file(util::DirectoryPart(ExecutablePath()) + "tarnex.exe", program_);
    dir_.MakeDir("link dir");
    dir_.MakeDir("response dir");
  }
  ~ProcessControlContract() override {
    for (const ProcessId id : started_) {
      processes_.Kill(id);
      WaitUntil([&] { return !processes_.IsRunning(id); });
      processes_.Release(id);
    }
  }

  // Starts the child on a request of that name and content, as the service does.
  ProcessId Start(const std::string& name, const std::string& content) {
    dir_.Write("link dir/" + name, content);
    const std::optional<ProcessId> id =
        processes_.Launch(program_, {dir_ / ("link dir/" + name), dir_ / "response dir/", "/k"});
    EXPECT_TRUE(id.has_value()) << name;
    if (id) started_.push_back(*id);
    return id.value_or(0);
  }

  bool Listed(ProcessId id) {
    const std::vector<ProcessId> ids = processes_.ListProcessIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }

  // An id that names no process now.
  ProcessId UnusedId() {
    const std::vector<ProcessId> ids = processes_.ListProcessIds();
    ProcessId id = 100000000;
    while (std::find(ids.begin(), ids.end(), id) != ids.end()) id += 4;
    return id;
  }

  testing::TempDir dir_;
  const std::string program_ = dir_ / "program dir/contract child.exe";
  ProcessControl& processes_ = NativePlatform().processes;
  std::vector<ProcessId> started_;
};

TEST_F(ProcessControlContract, EveryArgumentArrivesWholeAndTheChildEndsByItself) {
  const ProcessId id = Start("it's a 50% & (odd) name.hlt", "H\r\nthe body\r\n");
  ASSERT_TRUE(WaitUntil([&] { return !processes_.IsRunning(id); }));
  // Not yet released: the id still names the ended child, which does not count as running.
  EXPECT_FALSE(processes_.IsRunning(id));
  EXPECT_EQ(dir_.Read("response dir/it's a 50% & (odd) name.rest"), "OK\r\nthe body\r\n");
}

TEST_F(ProcessControlContract, ARunningChildIsListedNamedAndEndedByKill) {
  const ProcessId id = Start("never.hlt", "H\r\nTARNEX:NEVER\r\n");
  EXPECT_TRUE(processes_.IsRunning(id));
  EXPECT_TRUE(Listed(id));
  EXPECT_EQ(processes_.ExeName(id), "contract child.exe");
  processes_.Kill(id);
  EXPECT_TRUE(WaitUntil([&] { return !processes_.IsRunning(id); }));
  EXPECT_FALSE(dir_.Exists("response dir/never.rest"));
}

TEST_F(ProcessControlContract, TheChildInheritsTheEnvironmentAsSetInProcess) {
  ProcessEnvironment& environment = NativePlatform().environment;
  ASSERT_FALSE(environment.Set("KORVEL_CONTRACT_VALUE", "a b=c^d %e%"));
  const ProcessId id = Start("env.hlt", "H\r\nTARNEX:ENV=KORVEL_CONTRACT_VALUE\r\n");
  environment.Set("KORVEL_CONTRACT_VALUE", "");
  ASSERT_TRUE(WaitUntil([&] { return !processes_.IsRunning(id); }));
  EXPECT_EQ(dir_.Read("response dir/env.rest"), "OK\r\na b=c^d %e%\r\n");
}

TEST_F(ProcessControlContract, AProgramThatCannotBeStartedGivesNoId) {
  EXPECT_FALSE(processes_.Launch(dir_ / "program dir/missing.exe", {}).has_value());
  dir_.Write("program dir/text.exe", "not a program\n");
  EXPECT_FALSE(processes_.Launch(dir_ / "program dir/text.exe", {}).has_value());
}

TEST_F(ProcessControlContract, AnUnusedIdIsNotRunningHasNoNameAndSurvivesAKill) {
  const ProcessId id = UnusedId();
  EXPECT_FALSE(processes_.IsRunning(id));
  EXPECT_EQ(processes_.ExeName(id), "");
  processes_.Kill(id);
  processes_.Release(id);  // not a child: nothing to let go
  EXPECT_FALSE(processes_.IsRunning(id));
}

TEST_F(ProcessControlContract, SwitchingTheDebugPrivilegeSucceeds) {
  EXPECT_TRUE(processes_.SetPrivilege("SeDebugPrivilege", true));
  EXPECT_TRUE(processes_.SetPrivilege("SeDebugPrivilege", false));
}

}  // namespace
}  // namespace korvel::platform
