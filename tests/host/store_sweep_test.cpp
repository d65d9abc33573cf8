/*
 * Runs SweepPsiStores on a real temporary directory. Under the PsiStores directory it keeps each
 * store whose whole name matches a running id without regard to case, removes the files directly
 * inside every other store, then removes directories left empty. It pauses once for each entry
 * listed in the root, the dot entries included, and once for each file in a store it sweeps.
 * FakeClock records these pauses without sleeping, so pause counts show how many entries a sweep
 * visited.
 */
#include "host/store_sweep.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fake_clock.h"
#include "support/held_open_file.h"
#include "support/temp_dir.h"

namespace korvel::host {
namespace {

using ::korvel::testing::FakeClock;
using ::korvel::testing::TempDir;

class StoreSweepTest : public ::testing::Test {
 protected:
  // The last argument, 100, is the pause length each visit must use, which AllPausesAre100 checks.
  void Sweep(const std::vector<std::string>& runningPids) {
    SweepPsiStores(files, clock, exe.path(), runningPids, 100);
  }
  std::size_t PauseCount() const { return clock.pauses().size(); }
  bool AllPausesAre100() const {
    for (auto ms : clock.pauses()) {
      if (ms != 100) return false;
    }
    return true;
  }

  TempDir exe;
  platform::FileSystem& files = platform::NativePlatform().files;
  FakeClock clock;
};

// With no PsiStores directory there is nothing to list, so there are no pauses and nothing is
// created.
TEST_F(StoreSweepTest, WithoutStoreRootReturnsAtOnceAndCreatesNothing) {
  Sweep({"123"});
  EXPECT_TRUE(clock.pauses().empty());
  EXPECT_FALSE(exe.Exists("PsiStores"));
}

// An empty root is still listed, giving two pauses for "." and "..", and is then removed.
TEST_F(StoreSweepTest, EmptyStoreRootPausesForDotEntriesAndIsRemoved) {
  exe.MakeDir("PsiStores");
  Sweep({});
  EXPECT_EQ(clock.pauses(), (std::vector<std::int32_t>{100, 100}));
  EXPECT_FALSE(exe.Exists("PsiStores"));
}

TEST_F(StoreSweepTest, KeepsStoresOfRunningRowsAndRemovesTheOthers) {
  exe.Write("PsiStores/123/a", "a");
  exe.Write("PsiStores/123/b", "b");
  exe.Write("PsiStores/456/c", "c");
  // Names are compared whole as text, so "0123" is not kept for the running id 123, and the
  // running id 789, which has no store, changes nothing.
  exe.Write("PsiStores/0123/d", "d");  // leading zeros do not make it 123's

  Sweep({"123", "789"});
  EXPECT_TRUE(exe.Exists("PsiStores/123/a"));
  EXPECT_TRUE(exe.Exists("PsiStores/123/b"));
  EXPECT_FALSE(exe.Exists("PsiStores/456"));
  EXPECT_FALSE(exe.Exists("PsiStores/0123"));
  // ".", "..", three stores; one file in each of the two removed stores.
  EXPECT_EQ(PauseCount(), 7u);
  EXPECT_TRUE(AllPausesAre100());

  // Once the row is gone, the next sweep removes the store and then the empty root.
  clock.ClearPauses();
  Sweep({});
  EXPECT_FALSE(exe.Exists("PsiStores"));
  // Three root entries (".", "..", "123") plus the two files of store 123 give five pauses.
  EXPECT_EQ(PauseCount(), 3u + 2u);
}

// "ABC" keeps "abc" despite the case, while "123" does not keep "12": a prefix is no match.
TEST_F(StoreSweepTest, KeepSetComparesWholeNamesWithoutRegardToCase) {
  exe.MakeDir("PsiStores/abc");
  exe.MakeDir("PsiStores/12");
  Sweep({"ABC", "123"});
  EXPECT_TRUE(exe.Exists("PsiStores/abc"));
  EXPECT_FALSE(exe.Exists("PsiStores/12"));
}

// Only files directly inside the store are removed; the subdirectory is not entered, so the store
// is not empty and stays.
TEST_F(StoreSweepTest, StoreWithSubdirectoryLosesOnlyItsOwnFilesAndStays) {
  exe.Write("PsiStores/77/top", "t");
  exe.Write("PsiStores/77/sub/deeper/file", "f");
  Sweep({});
  EXPECT_FALSE(exe.Exists("PsiStores/77/top"));
  EXPECT_TRUE(exe.Exists("PsiStores/77/sub/deeper/file"));
  EXPECT_TRUE(exe.Exists("PsiStores/77"));
}

// A file held open by a writer survives the sweep while its free neighbour is removed; once it is
// released the next sweep removes the file, the store and the root.
TEST_F(StoreSweepTest, FileHeldByItsProcessStaysUntilReleased) {
  exe.Write("PsiStores/88/held", "h");
  exe.Write("PsiStores/88/free", "f");
  auto writer = std::make_unique<testing::HeldOpenFile>(exe / "PsiStores/88/held",
                                                        testing::HeldOpenFile::Mode::Writer);
  ASSERT_TRUE(writer->held());

  Sweep({});
  EXPECT_TRUE(exe.Exists("PsiStores/88/held"));
  EXPECT_FALSE(exe.Exists("PsiStores/88/free"));

  writer.reset();
  Sweep({});
  EXPECT_FALSE(exe.Exists("PsiStores"));
}

// Entries under the root that are not directories, even one named like an id, are left alone, and
// the root stays because it is not empty.
TEST_F(StoreSweepTest, PlainFileUnderTheRootStaysAndKeepsTheRoot) {
  exe.Write("PsiStores/999", "not a store");
  exe.Write("PsiStores/notes.txt", "n");
  Sweep({});
  EXPECT_EQ(exe.Read("PsiStores/999"), "not a store");
  EXPECT_TRUE(exe.Exists("PsiStores/notes.txt"));
}

}  // namespace
}  // namespace korvel::host
