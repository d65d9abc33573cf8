// inotify specifics: a removed directory ends its watch, the queue overflows, and two paths
// may name one directory. (Under Wine a removed directory stays in place while the watch's
// handle is open, and nothing reports it: there the fixed pauses serve it.)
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

// Waits until a report says the watch ended; its ids, in order.
std::vector<ChangeWatch::WatchId> AwaitLost(ChangeWatch& watch, std::size_t count) {
  std::vector<ChangeWatch::WatchId> lost;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (lost.size() < count && std::chrono::steady_clock::now() < deadline) {
    auto report = watch.Wait(100);
    if (!report.ok()) break;
    lost.insert(lost.end(), report.value().lost.begin(), report.value().lost.end());
  }
  std::sort(lost.begin(), lost.end());
  return lost;
}

bool AwaitChange(ChangeWatch& watch) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    auto report = watch.Wait(100);
    if (!report.ok()) return false;
    if (report.value().changed) return true;
  }
  return false;
}

TEST(InotifyChangeWatch, ARemovedDirectoryIsReportedLostAndCanBeWatchedAgain) {
  testing::TempDir dir;
  dir.MakeDir("w");
  auto opened = OpenChangeWatch();
  ASSERT_TRUE(opened.ok());
  ChangeWatch& watch = *opened.value();
  const auto id = watch.Add(dir / "w");
  ASSERT_TRUE(id.ok());
  std::filesystem::remove_all(dir / "w");
  EXPECT_EQ(AwaitLost(watch, 1), (std::vector<ChangeWatch::WatchId>{id.value()}));
  EXPECT_TRUE(watch.Add(dir / "w").failed());
  dir.MakeDir("w");
  ASSERT_TRUE(watch.Add(dir / "w").ok());
  dir.Write("w/b.hlf", "x");
  EXPECT_TRUE(AwaitChange(watch));
}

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
  EXPECT_EQ(AwaitLost(watch, 2), (std::vector<ChangeWatch::WatchId>{a.value(), b.value()}));
}

}  // namespace
}  // namespace korvel::platform
