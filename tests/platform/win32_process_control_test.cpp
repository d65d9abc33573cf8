// What the Windows process backend adds: a started child's handle is held until it is
// released, so its id cannot pass to another process meanwhile; Kill raises the privilege it
// needs for no longer than the kill; what a child starts ends with it.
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

// The id the helper's grandchild wrote, once it is there; 0 before.
ProcessId GrandchildId(const testing::TempDir& dir) {
  if (!dir.Exists("grandchild")) return 0;
  return static_cast<ProcessId>(std::stoul(dir.Read("grandchild")));
}

TEST(Win32ProcessControlTest, WhatAChildStartedEndsWhenItIsKilledOrReleased) {
  struct Case {
    const char* how;
    const char* helperMode;  // "stay": the child waits; "leave": it ends after the start
    bool kill;
  };
  const Case cases[] = {
      {"killed while it runs", "stay", true},
      {"released after it ended by itself", "leave", false},
  };
  const std::string helper = util::DirectoryPart(ExecutablePath()) + "process_tree_helper.exe";
  ProcessControl& processes = NativePlatform().processes;
  for (const Case& c : cases) {
    testing::TempDir dir;
    const Result<ProcessId> child = processes.Launch(helper, {dir / "grandchild", c.helperMode});
    ASSERT_TRUE(child.ok()) << child.error().description;
    ASSERT_TRUE(testing::WaitUntil([&] { return GrandchildId(dir) != 0; }, std::chrono::minutes(1)))
        << c.how;
    const ProcessId grandchildId = GrandchildId(dir);
    const HANDLE grandchild = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, grandchildId);
    ASSERT_NE(grandchild, nullptr) << c.how;
    if (c.kill) {
      EXPECT_TRUE(processes.Kill(child.value()).ok()) << c.how;
      EXPECT_TRUE(testing::WaitUntil([&] { return !processes.IsRunning(child.value()); },
                                     std::chrono::minutes(1)))
          << c.how;
      // The kill itself ends the tree, before the child is released.
      EXPECT_EQ(::WaitForSingleObject(grandchild, 60'000), static_cast<DWORD>(WAIT_OBJECT_0))
          << c.how;
    } else {
      ASSERT_TRUE(testing::WaitUntil([&] { return !processes.IsRunning(child.value()); },
                                     std::chrono::minutes(1)))
          << c.how;
      // The child is gone; what it started runs on until the service lets the child go.
      EXPECT_EQ(::WaitForSingleObject(grandchild, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << c.how;
    }
    processes.Release(child.value());
    EXPECT_EQ(::WaitForSingleObject(grandchild, 60'000), static_cast<DWORD>(WAIT_OBJECT_0))
        << c.how;
    if (::WaitForSingleObject(grandchild, 0) != WAIT_OBJECT_0) ::TerminateProcess(grandchild, 1);
    ::CloseHandle(grandchild);
  }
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
