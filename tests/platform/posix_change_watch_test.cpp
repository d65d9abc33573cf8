// inotify specifics: its queue overflows, and two paths may name one directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/change_watch.h"
#include "support/temp_dir.h"

namespace korvel::platform {
namespace {

TEST(InotifyChangeWatch, AnOverflowingQueueIsReported) {
  long limit = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  if (limit <= 0 || limit > 100000) GTEST_SKIP() << "queue limit " << limit;
  testing::TempDir dir;
  auto watch = OpenChangeWatch();
  ASSERT_TRUE(watch.ok());
  ASSERT_TRUE(watch.value()->Add(dir.path()).ok());
  // Each creation and removal is one event; nothing is read meanwhile.
  for (long i = 0; i <= limit / 2 + 1; ++i) {
    const std::string path = dir / ("f" + std::to_string(i));
    std::ofstream{path};
    std::filesystem::remove(path);
  }
  bool overflow = false;
  for (int i = 0; i < 1000 && !overflow; ++i) {
    auto report = watch.value()->Wait(0);
    ASSERT_TRUE(report.ok());
    overflow = report.value().overflow;
  }
  EXPECT_TRUE(overflow);
}

// Both ids of one directory are reported lost with it; removing one id keeps the other.
TEST(InotifyChangeWatch, TwoPathsToOneDirectoryKeepTheirOwnIds) {
  testing::TempDir dir;
  dir.MakeDir("d");
  auto opened = OpenChangeWatch();
  ASSERT_TRUE(opened.ok());
  ChangeWatch& watch = *opened.value();
  const auto a = watch.Add(dir / "d");
  const auto b = watch.Add(dir / "d/");
  const auto c = watch.Add(dir / "d/./");
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  EXPECT_NE(a.value(), b.value());
  EXPECT_TRUE(watch.Remove(c.value()).ok());
  std::filesystem::remove(dir / "d");
  ChangeReport lost;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (lost.lost.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    auto report = watch.Wait(100);
    ASSERT_TRUE(report.ok());
    lost.lost.insert(lost.lost.end(), report.value().lost.begin(), report.value().lost.end());
  }
  std::sort(lost.lost.begin(), lost.lost.end());
  EXPECT_EQ(lost.lost, (std::vector<ChangeWatch::WatchId>{a.value(), b.value()}));
}

}  // namespace
}  // namespace korvel::platform
