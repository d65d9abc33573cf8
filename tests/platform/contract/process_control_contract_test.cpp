// What every ProcessControl promises (platform/process_control.h): the native backend, with
// the stand-in child program (tarnex.exe, built beside this test) as the child, and the fake
// that the unit tests script. Cases that need a real program to run say so and are skipped
// for the fake.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "implementation.h"
#include "platform/platform.h"
#include "support/fake_process_control.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "util/paths.h"

namespace korvel::platform::contract {
namespace {

using testing::WaitUntil;

// One implementation, and how a child comes to run on it.
class ProcessSubject {
 public:
  virtual ~ProcessSubject() = default;
  virtual ProcessControl& processes() = 0;
  // Whether the children are real programs, so that what they do can be seen.
  virtual bool runsPrograms() const = 0;
  // After program was launched on a request with this content: a fake child does what the
  // stand-in child program would (it ends at once unless told to run on).
  virtual void Started(ProcessId id, const std::string& content) = 0;
};

class NativeProcesses final : public ProcessSubject {
 public:
  ProcessControl& processes() override { return NativePlatform().processes; }
  bool runsPrograms() const override { return true; }
  void Started(ProcessId, const std::string&) override {}
};

class FakeProcesses final : public ProcessSubject {
 public:
  FakeProcesses() { fake_.SetLaunchedExeName("contract child.exe"); }
  ProcessControl& processes() override { return fake_; }
  bool runsPrograms() const override { return false; }
  void Started(ProcessId id, const std::string& content) override {
    if (content.find("TARNEX:NEVER") == std::string::npos) fake_.MarkEnded(id);
  }

 private:
  testing::FakeProcessControl fake_;
};

using ProcessImplementation = Implementation<ProcessSubject>;

class ProcessControlContract : public ::testing::TestWithParam<ProcessImplementation> {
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
      IgnoreFailure(processes_.Kill(id));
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
    if (id.failed()) return 0;
    started_.push_back(id.value());
    subject_->Started(id.value(), content);
    return id.value();
  }

  bool Listed(ProcessId id) {
    const std::vector<ProcessId> ids = processes_.ListProcessIds().value_or({});
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }

  // An id that names no process now.
  ProcessId UnusedId() {
    const std::vector<ProcessId> ids = processes_.ListProcessIds().value_or({});
    ProcessId id = 100000000;
    while (std::find(ids.begin(), ids.end(), id) != ids.end()) id += 4;
    return id;
  }

  std::unique_ptr<ProcessSubject> subject_ = GetParam().make();
  ProcessControl& processes_ = subject_->processes();
  testing::TempDir dir_;
  const std::string program_ = dir_ / "program dir/contract child.exe";
  std::vector<ProcessId> started_;
};

#define SKIP_UNLESS_REAL_PROGRAMS()                                        \
  if (!subject_->runsPrograms()) {                                         \
    GTEST_SKIP() << "needs a child that really runs: " << GetParam().name; \
  }

TEST_P(ProcessControlContract, EveryArgumentArrivesWholeAndTheChildEndsByItself) {
  SKIP_UNLESS_REAL_PROGRAMS();
  const ProcessId id = Start("it's a 50% & (odd) name.hlt", "H\r\nthe body\r\n");
  ASSERT_TRUE(WaitUntil([&] { return !processes_.IsRunning(id); }));
  EXPECT_EQ(dir_.Read("response dir/it's a 50% & (odd) name.rest"), "OK\r\nthe body\r\n");
}

TEST_P(ProcessControlContract, ARunningChildIsListedNamedAndEndedByKill) {
  const ProcessId id = Start("never.hlt", "H\r\nTARNEX:NEVER\r\n");
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(processes_.IsRunning(id));
  EXPECT_TRUE(Listed(id));
  EXPECT_EQ(processes_.ExeName(id).value_or(""), "contract child.exe");
  EXPECT_TRUE(processes_.Kill(id).ok());
  EXPECT_TRUE(WaitUntil([&] { return !processes_.IsRunning(id); }));
  EXPECT_FALSE(dir_.Exists("response dir/never.rest"));
}

TEST_P(ProcessControlContract, AnEndedChildIsNotRunningAndGoneOnceReleased) {
  const ProcessId id = Start("short.hlt", "H\r\nbody\r\n");
  ASSERT_TRUE(WaitUntil([&] { return !processes_.IsRunning(id); }));
  // Not yet released: the id still names the ended child, which does not count as running
  // and has no program any more.
  EXPECT_FALSE(processes_.IsRunning(id));
  EXPECT_TRUE(processes_.ExeName(id).failed());
  processes_.Release(id);
  started_.clear();
  EXPECT_TRUE(WaitUntil([&] { return !Listed(id); }));
  EXPECT_FALSE(processes_.IsRunning(id));
}

TEST_P(ProcessControlContract, TheChildInheritsTheEnvironmentAsSetInProcess) {
  SKIP_UNLESS_REAL_PROGRAMS();
  ProcessEnvironment& environment = NativePlatform().environment;
  ASSERT_TRUE(environment.Set("KORVEL_CONTRACT_VALUE", "a b=c^d %e%").ok());
  const ProcessId id = Start("env.hlt", "H\r\nTARNEX:ENV=KORVEL_CONTRACT_VALUE\r\n");
  ASSERT_TRUE(environment.Set("KORVEL_CONTRACT_VALUE", "").ok());
  ASSERT_TRUE(WaitUntil([&] { return !processes_.IsRunning(id); }));
  EXPECT_EQ(dir_.Read("response dir/env.rest"), "OK\r\na b=c^d %e%\r\n");
}

TEST_P(ProcessControlContract, AProgramThatCannotBeStartedGivesNoId) {
  SKIP_UNLESS_REAL_PROGRAMS();
  const Result<ProcessId> missing = processes_.Launch(dir_ / "program dir/missing.exe", {});
  ASSERT_TRUE(missing.failed());
  EXPECT_EQ(missing.error().kind, OsErrorKind::FileNotFound);
  dir_.Write("program dir/text.exe", "not a program\n");
  EXPECT_TRUE(processes_.Launch(dir_ / "program dir/text.exe", {}).failed());
}

TEST_P(ProcessControlContract, AnUnusedIdIsNotRunningHasNoNameAndSurvivesAKill) {
  const ProcessId id = UnusedId();
  EXPECT_FALSE(processes_.IsRunning(id));
  EXPECT_TRUE(processes_.ExeName(id).failed());
  EXPECT_TRUE(processes_.Kill(id).failed());
  processes_.Release(id);  // not a child: nothing to let go
  EXPECT_FALSE(processes_.IsRunning(id));
  EXPECT_FALSE(Listed(id));
}

INSTANTIATE_TEST_SUITE_P(
    Every, ProcessControlContract,
    ::testing::Values(
        ProcessImplementation{"Native", [] { return std::make_unique<NativeProcesses>(); }},
        ProcessImplementation{"Fake", [] { return std::make_unique<FakeProcesses>(); }}),
    ByImplementationName());

}  // namespace
}  // namespace korvel::platform::contract
