// What the Windows process backend adds: a started child's handle is held until it is
// released, so its id cannot pass to another process meanwhile.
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
  const std::optional<ProcessId> id =
      processes.Launch(dir / "child.exe", {dir / "x.hlt", dir.path(), "/k"});
  ASSERT_TRUE(id.has_value());
  ASSERT_TRUE(testing::WaitUntil([&] { return dir.Exists("x.rest"); }));
  ASSERT_TRUE(testing::WaitUntil([&] { return !processes.IsRunning(*id); }));
  // Ended, not running, but its id still names it.
  EXPECT_TRUE(IdBound(*id));
  processes.Release(*id);
  // Let go: once the system has dropped its own references, the id is free again.
  EXPECT_TRUE(testing::WaitUntil([&] { return !IdBound(*id); }, std::chrono::seconds(5)));
  EXPECT_FALSE(processes.IsRunning(*id));
}

}  // namespace
}  // namespace korvel::platform
