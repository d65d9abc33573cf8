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
      platform::IgnoreFailure(processes_.Kill(id));
      WaitUntil([&] { return !processes_.IsRunning(id); });
      processes_.Release(id);
    }
  }

  // Starts the child on a request of that name and content, as the service does.
  ProcessId Start(const std::string& name, const std::string& content) {
    dir_.Write("link dir/" + name, content);
    const Result<ProcessId> id =
        processes_.Launch(program_, {dir_ / ("link dir/" + name), dir_ / "response dir/", "/k"});
    EXPECT_TRUE(id.ok()) << name;
    if (id.ok()) started_.push_back(id.value());
    return id.value_or(0);
  }

  bool Listed(ProcessId id) {
    const std::vector<ProcessId> ids = processes_.ListProcessIds().value();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }

  // An id that names no process now.
  ProcessId UnusedId() {
    const std::vector<ProcessId> ids = processes_.ListProcessIds().value();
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
  EXPECT_EQ(processes_.ExeName(id).value_or(""), "contract child.exe");
  platform::IgnoreFailure(processes_.Kill(id));
  EXPECT_TRUE(WaitUntil([&] { return !processes_.IsRunning(id); }));
  EXPECT_FALSE(dir_.Exists("response dir/never.rest"));
}

TEST_F(ProcessControlContract, TheChildInheritsTheEnvironmentAsSetInProcess) {
  ProcessEnvironment& environment = NativePlatform().environment;
  ASSERT_TRUE(environment.Set("KORVEL_CONTRACT_VALUE", "a b=c^d %e%").ok());
  const ProcessId id = Start("env.hlt", "H\r\nTARNEX:ENV=KORVEL_CONTRACT_VALUE\r\n");
  ASSERT_TRUE(environment.Set("KORVEL_CONTRACT_VALUE", "").ok());
  ASSERT_TRUE(WaitUntil([&] { return !processes_.IsRunning(id); }));
  EXPECT_EQ(dir_.Read("response dir/env.rest"), "OK\r\na b=c^d %e%\r\n");
}

TEST_F(ProcessControlContract, AProgramThatCannotBeStartedGivesNoId) {
  const Result<ProcessId> missing = processes_.Launch(dir_ / "program dir/missing.exe", {});
  ASSERT_TRUE(missing.failed());
  EXPECT_EQ(missing.error().kind, OsErrorKind::FileNotFound);
  dir_.Write("program dir/text.exe", "not a program\n");
  EXPECT_TRUE(processes_.Launch(dir_ / "program dir/text.exe", {}).failed());
}

TEST_F(ProcessControlContract, AnUnusedIdIsNotRunningHasNoNameAndSurvivesAKill) {
  const ProcessId id = UnusedId();
  EXPECT_FALSE(processes_.IsRunning(id));
  EXPECT_TRUE(processes_.ExeName(id).failed());
  EXPECT_TRUE(processes_.Kill(id).failed());
  processes_.Release(id);  // not a child: nothing to let go
  EXPECT_FALSE(processes_.IsRunning(id));
}

}  // namespace
}  // namespace korvel::platform
