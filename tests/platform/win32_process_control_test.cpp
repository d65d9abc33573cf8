// What the Windows process backend adds: a started child's handle is held until it is
// released, so its id cannot pass to another process meanwhile; Kill raises the privilege it
// needs for no longer than the kill.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "util/paths.h"

namespace korvel::platform {
namespace {

// True while the system still knows a process object by this id.
bool IdBound(ProcessId id) {
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) return false;
  const bool same = ::GetProcessId(process) == id;
  ::CloseHandle(process);
  return same;
}

TEST(Win32ProcessControlTest, AnEndedChildKeepsItsIdUntilReleased) {
  testing::TempDir dir;
  std::filesystem::copy_file(util::DirectoryPart(ExecutablePath()) + "tarnex.exe",
                             dir / "child.exe");
  dir.Write("x.hlt", "H\r\nbody\r\n");
  ProcessControl& processes = NativePlatform().processes;
  const Result<ProcessId> id =
      processes.Launch(dir / "child.exe", {dir / "x.hlt", dir.path(), "/k"});
  ASSERT_TRUE(id.ok()) << id.error().description;
  ASSERT_TRUE(testing::WaitUntil([&] { return dir.Exists("x.rest"); }));
  ASSERT_TRUE(testing::WaitUntil([&] { return !processes.IsRunning(id.value()); }));
  // Ended, not running, but its id still names it.
  EXPECT_TRUE(IdBound(id.value()));
  processes.Release(id.value());
  // Let go: once the system has dropped its own references, the id is free again.
  EXPECT_TRUE(testing::WaitUntil([&] { return !IdBound(id.value()); }, std::chrono::seconds(5)));
  EXPECT_FALSE(processes.IsRunning(id.value()));
}

// Whether SeDebugPrivilege is enabled in this process's token.
bool DebugPrivilegeEnabled() {
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  PRIVILEGE_SET wanted{};
  wanted.PrivilegeCount = 1;
  wanted.Control = PRIVILEGE_SET_ALL_NECESSARY;
  EXPECT_TRUE(::LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &wanted.Privilege[0].Luid));
  BOOL enabled = FALSE;
  EXPECT_TRUE(::PrivilegeCheck(token, &wanted, &enabled));
  ::CloseHandle(token);
  return enabled != FALSE;
}

TEST(Win32ProcessControlTest, KillEndsTheChildAndLeavesThePrivilegesAsTheyWere) {
  testing::TempDir dir;
  std::filesystem::copy_file(util::DirectoryPart(ExecutablePath()) + "tarnex.exe",
                             dir / "child.exe");
  dir.Write("x.hlt", "H\r\nTARNEX:NEVER\r\n");
  ProcessControl& processes = NativePlatform().processes;
  const bool enabledBefore = DebugPrivilegeEnabled();
  const Result<ProcessId> id =
      processes.Launch(dir / "child.exe", {dir / "x.hlt", dir.path(), "/k"});
  ASSERT_TRUE(id.ok()) << id.error().description;
  EXPECT_TRUE(processes.Kill(id.value()).ok());
  EXPECT_TRUE(testing::WaitUntil([&] { return !processes.IsRunning(id.value()); }));
  EXPECT_EQ(DebugPrivilegeEnabled(), enabledBefore);
  processes.Release(id.value());
}

TEST(Win32ProcessControlTest, FailuresNameTheProgramOrTheProcess) {
  testing::TempDir dir;
  ProcessControl& processes = NativePlatform().processes;
  const Result<ProcessId> launched = processes.Launch(dir / "missing.exe", {});
  ASSERT_TRUE(launched.failed());
  EXPECT_EQ(launched.error().kind, OsErrorKind::FileNotFound);
  EXPECT_EQ(launched.error().subject, dir / "missing.exe");
  // Ids are multiples of four: this one is never a process.
  const ProcessId none = 0xFFFFFFF1u;
  const Result<std::string> name = processes.ExeName(none);
  ASSERT_TRUE(name.failed());
  EXPECT_EQ(name.error().subject, "process " + std::to_string(none));
  const Status killed = processes.Kill(none);
  ASSERT_TRUE(killed.failed());
  EXPECT_EQ(killed.error().subject, "process " + std::to_string(none));
}

}  // namespace
}  // namespace korvel::platform
