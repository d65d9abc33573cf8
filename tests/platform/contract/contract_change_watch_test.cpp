// The promises of platform/change_watch.h, through the native backend. Notifications are
// awaited as conditions (with a generous limit for a busy machine), never for a fixed time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/change_watch.h"
#include "support/temp_dir.h"

namespace korvel::platform {
namespace {

namespace fs = std::filesystem;

class ChangeWatchContract : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = OpenChangeWatch();
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    watch_ = std::move(opened).value();
    dir_.MakeDir("w");
  }

  ChangeWatch::WatchId Add(const std::string& relative) {
    auto id = watch_->Add(dir_ / relative);
    EXPECT_TRUE(id.ok()) << id.error().description;
    return id.ok() ? id.value() : 0;
  }

  // Everything reported until `done` holds for it, or all of it when the limit passes first.
  ChangeReport Collect(const std::function<bool(const ChangeReport&)>& done) {
    ChangeReport all;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done(all) && std::chrono::steady_clock::now() < deadline) {
      auto report = watch_->Wait(100);
      EXPECT_TRUE(report.ok());
      if (!report.ok()) break;
      all.changed = all.changed || report.value().changed;
      all.overflow = all.overflow || report.value().overflow;
      all.lost.insert(all.lost.end(), report.value().lost.begin(), report.value().lost.end());
    }
    return all;
  }
  bool ChangeSeen() {
    return Collect([](const ChangeReport& r) { return r.changed; }).changed;
  }
  // Takes whatever is still queued, until a look finds nothing.
  void Drain() {
    for (int i = 0; i < 100; ++i) {
      auto report = watch_->Wait(0);
      if (!report.ok() || !report.value().Any()) return;
    }
  }

  testing::TempDir dir_;
  std::unique_ptr<ChangeWatch> watch_;
};

TEST_F(ChangeWatchContract, CreatingRenamingAndDeletingAnEntryIsSeen) {
  Add("w");
  auto quiet = watch_->Wait(0);
  ASSERT_TRUE(quiet.ok());
  EXPECT_FALSE(quiet.value().Any());
  dir_.Write("w/a.hlf", "x");
  EXPECT_TRUE(ChangeSeen()) << "create";
  Drain();
  fs::rename(dir_ / "w/a.hlf", dir_ / "w/a.hlq");
  EXPECT_TRUE(ChangeSeen()) << "rename";
  Drain();
  fs::remove(dir_ / "w/a.hlq");
  EXPECT_TRUE(ChangeSeen()) << "delete";
}

TEST_F(ChangeWatchContract, AMissingDirectoryCannotBeWatched) {
  EXPECT_TRUE(watch_->Add(dir_ / "missing/").failed());
  dir_.Write("file", "");
  EXPECT_TRUE(watch_->Add(dir_ / "file").failed());
}

TEST_F(ChangeWatchContract, ARemovedWatchReportsNothingMore) {
  dir_.MakeDir("v");
  const ChangeWatch::WatchId w = Add("w/");
  Add("v/");
  EXPECT_TRUE(watch_->Remove(w).ok());
  Drain();
  dir_.Write("w/a", "x");
  dir_.Write("v/a", "x");
  // The change in v comes through; whatever else came with it, w was not lost.
  const ChangeReport report = Collect([](const ChangeReport& r) { return r.changed; });
  EXPECT_TRUE(report.changed);
  EXPECT_TRUE(report.lost.empty());
  Drain();
  dir_.Write("w/b", "x");
  auto after = watch_->Wait(0);
  ASSERT_TRUE(after.ok());
  EXPECT_FALSE(after.value().changed);
}

TEST_F(ChangeWatchContract, ALinkAtTheDirectoryIsRefused) {
  std::error_code error;
  fs::create_directory_symlink(dir_ / "w", dir_ / "link", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  EXPECT_TRUE(watch_->Add(dir_ / "link").failed());
  EXPECT_TRUE(watch_->Add(dir_ / "link/").failed());
}

}  // namespace
}  // namespace korvel::platform
