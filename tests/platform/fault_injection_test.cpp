// The fault injectors of the test support: which calls they fail, with what, and that every
// other call reaches the target untouched.
#include "support/fault_injection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_process_control.h"
#include "support/memory_file_system.h"

namespace korvel::testing {
namespace {

// A cap that no file of these tests comes near.
constexpr std::uint64_t kAnySize = 1 << 20;

using platform::OsErrorKind;
using platform::OsStep;

// injector_ is declared after memory_, so it wraps a live target and is destroyed before it.
class FaultInjectingFileSystemTest : public ::testing::Test {
 protected:
  FaultInjectingFileSystemTest() {
    memory_.AddFile("/d/a.hlq", "a");
    memory_.AddFile("/d/b.rest", "b");
  }

  // Which of `count` reads of a.hlq fail, by their number from 1.
  std::vector<int> FailingReads(int count) {
    std::vector<int> failing;
    for (int i = 1; i <= count; ++i) {
      if (injector_.ReadWholeFile("/d/a.hlq", kAnySize).failed()) failing.push_back(i);
    }
    return failing;
  }

  MemoryFileSystem memory_;
  FaultInjectingFileSystem injector_{memory_};
};

TEST_F(FaultInjectingFileSystemTest, FailsTheNthCallOnceOrEveryCallFromTheNthOn) {
  struct Case {
    const char* what;
    Fault fault;
    std::vector<int> failing;
  };
  // Each Fault is given as kind, call number from 1, whether it repeats from then on, and an
  // optional file name. For example, {IoError, 2, true} over five reads fails reads 2, 3, 4 and 5.
  // A fault naming b.rest never fires for a.hlq, while one naming a.hlq with number 2 fails only
  // the second read.
  const Case cases[] = {
      {"the first call", {OsErrorKind::IoError, 1, false, {}}, {1}},
      {"the third call only", {OsErrorKind::IoError, 3, false, {}}, {3}},
      {"from the second call on", {OsErrorKind::IoError, 2, true, {}}, {2, 3, 4, 5}},
      {"calls on another path do not count", {OsErrorKind::IoError, 1, true, "b.rest"}, {}},
      {"calls on the path count", {OsErrorKind::IoError, 2, false, "a.hlq"}, {2}},
  };
  // The third-call case still expects only read 3 after earlier cases made five reads each. So a
  // fault's number counts calls from its own injection, not from the running total that Calls
  // keeps.
  for (const Case& c : cases) {
    // Clearing first keeps the faults of earlier cases from stacking onto this one.
    injector_.ClearFaults();
    injector_.Inject(FsCall::ReadWholeFile, c.fault);
    EXPECT_EQ(FailingReads(5), c.failing) << c.what;
  }
}

TEST_F(FaultInjectingFileSystemTest, AnInjectedFailureCarriesItsKindAndPathAndChangesNothing) {
  // Both WriteWholeFile faults are set here: DiskFull fires on the first write and AccessDenied on
  // the second.
  injector_.Inject(FsCall::Rename, {OsErrorKind::SharingViolation, 1, false, "b.rest"});
  injector_.Inject(FsCall::WriteWholeFile, {OsErrorKind::DiskFull, 1, false, {}});
  injector_.Inject(FsCall::WriteWholeFile, {OsErrorKind::AccessDenied, 2, false, {}});

  // A rename counts when either of its paths matches.
  const platform::Status rename = injector_.Rename("/d/b.rest", "/d/b.rest1");
  ASSERT_TRUE(rename.failed());
  EXPECT_EQ(rename.error().kind, OsErrorKind::SharingViolation);
  EXPECT_EQ(rename.error().subject, "/d/b.rest");
  EXPECT_FALSE(rename.error().description.empty());
  // The refused rename moved nothing. The next rename names neither b.rest path, so it reaches the
  // target.
  EXPECT_TRUE(memory_.Content("/d/b.rest").has_value());
  EXPECT_TRUE(injector_.Rename("/d/a.hlq", "/d/a.hlt").ok());
  EXPECT_TRUE(memory_.Content("/d/a.hlt").has_value());

  // A full disk shows while writing, anything else when the file is created.
  const platform::Status full = injector_.WriteWholeFile("/d/new", "x");
  ASSERT_TRUE(full.failed());
  EXPECT_EQ(full.error().kind, OsErrorKind::DiskFull);
  EXPECT_EQ(full.error().step, OsStep::Write);
  const platform::Status denied = injector_.WriteWholeFile("/d/new", "x");
  ASSERT_TRUE(denied.failed());
  EXPECT_EQ(denied.error().step, OsStep::Create);
  // Neither failed write left a file, although the first was reported at the Write step.
  EXPECT_FALSE(memory_.Content("/d/new").has_value());
  EXPECT_TRUE(injector_.WriteWholeFile("/d/new", "x").ok());
  EXPECT_EQ(memory_.Content("/d/new"), "x");
}

// Calls counts every call of a method, whether forwarded or failed. Injected counts only the
// failures injected, here the first RemoveFile.
TEST_F(FaultInjectingFileSystemTest, CountsEveryCallPerMethodFailedOrNot) {
  injector_.Inject(FsCall::RemoveFile, {OsErrorKind::AccessDenied, 1, false, {}});
  IgnoreFailure(injector_.Scan("/d/", "*", platform::ScanFilter::PlainFiles));
  IgnoreFailure(injector_.Scan("/d/", "*.hlq", platform::ScanFilter::PlainFiles));
  IgnoreFailure(injector_.RemoveFile("/d/a.hlq"));
  IgnoreFailure(injector_.RemoveFile("/d/a.hlq"));
  IgnoreFailure(injector_.MakeDirectory("/d/sub"));
  // MakeDirectory has no fault, so the call reached the memory file system.
  EXPECT_TRUE(injector_.DirectoryExists("/d/sub"));
  EXPECT_EQ(injector_.Calls(FsCall::Scan), 2);
  EXPECT_EQ(injector_.Calls(FsCall::RemoveFile), 2);
  EXPECT_EQ(injector_.Calls(FsCall::MakeDirectory), 1);
  EXPECT_EQ(injector_.Calls(FsCall::Rename), 0);
  EXPECT_EQ(injector_.Injected(), 1);
  EXPECT_FALSE(memory_.Content("/d/a.hlq").has_value());  // the second removal went through
}

TEST_F(FaultInjectingFileSystemTest, ClearedFaultsFailNothingMore) {
  injector_.Inject(FsCall::Scan, {OsErrorKind::IoError, 1, true, {}});
  // A repeating fault from call 1 fails this scan.
  EXPECT_TRUE(injector_.Scan("/d/", "*", platform::ScanFilter::PlainFiles).failed());
  injector_.ClearFaults();
  const auto scan = injector_.Scan("/d/", "*", platform::ScanFilter::PlainFiles);
  ASSERT_TRUE(scan.ok());
  EXPECT_EQ(scan.value().size(), 2u);
  // Clearing faults does not reset Calls, and Injected stays at the one failure.
  EXPECT_EQ(injector_.Calls(FsCall::Scan), 2);
  EXPECT_EQ(injector_.Injected(), 1);
}

TEST(FaultInjectingProcessControlTest, FailsChosenCallsAndForwardsTheRest) {
  FakeProcessControl fake;
  FaultInjectingProcessControl injector(fake);
  // Process faults have the same shape as file faults. The Launch fault spares the first call and
  // refuses the second.
  injector.Inject(ProcessCall::Launch, {OsErrorKind::AccessDenied, 2, false, {}});
  injector.Inject(ProcessCall::Kill, {OsErrorKind::AccessDenied, 1, true, {}});
  injector.Inject(ProcessCall::ListProcessIds, {OsErrorKind::Other, 1, false, {}});
  injector.Inject(ProcessCall::ExeName, {OsErrorKind::Other, 1, false, "1000"});

  const auto first = injector.Launch("/bin/tarnex.exe", {"a"});
  ASSERT_TRUE(first.ok());
  const auto second = injector.Launch("/bin/tarnex.exe", {"b"});
  ASSERT_TRUE(second.failed());
  EXPECT_EQ(second.error().kind, OsErrorKind::AccessDenied);
  EXPECT_EQ(second.error().subject, "/bin/tarnex.exe");
  // The refused launch is not in the fake's list of launches.
  EXPECT_EQ(fake.launches().size(), 1u);  // the failed launch never reached the target

  // This fault does not repeat, so only the first listing fails and the second returns the one
  // launched id.
  EXPECT_TRUE(injector.ListProcessIds().failed());
  EXPECT_EQ(injector.ListProcessIds().value_or({}),
            std::vector<platform::ProcessId>{first.value()});
  EXPECT_TRUE(injector.ExeName(first.value()).failed());
  EXPECT_EQ(injector.ExeName(first.value()).value_or(""), "tarnex.exe");

  // The Kill fault repeats, so both kills fail and the fake records none. Only after ClearFaults
  // does a kill reach the fake.
  EXPECT_TRUE(injector.Kill(first.value()).failed());
  EXPECT_TRUE(injector.Kill(first.value()).failed());
  EXPECT_TRUE(injector.IsRunning(first.value()));
  EXPECT_TRUE(fake.killed().empty());
  injector.ClearFaults();
  EXPECT_TRUE(injector.Kill(first.value()).ok());
  EXPECT_FALSE(injector.IsRunning(first.value()));
  // Release has no fault, so the call is forwarded and the fake records its id.
  injector.Release(first.value());
  EXPECT_EQ(fake.released(), std::vector<platform::ProcessId>{first.value()});
}

}  // namespace
}  // namespace korvel::testing
