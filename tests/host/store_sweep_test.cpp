#include "host/store_sweep.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace korvel::host {
namespace {

namespace fs = std::filesystem;
using ::korvel::testing::FakeClock;
using ::korvel::testing::TempDir;

class StoreSweepTest : public ::testing::Test {
 protected:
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
  TempDir outside;
  platform::posix::PosixFileSystem files;
  FakeClock clock;
};

TEST_F(StoreSweepTest, WithoutStoreRootReturnsAtOnceAndCreatesNothing) {
  Sweep({"123"});
  EXPECT_TRUE(clock.pauses().empty());
  EXPECT_FALSE(exe.Exists("PsiStores"));
}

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
  EXPECT_EQ(PauseCount(), 3u + 2u);
}

TEST_F(StoreSweepTest, KeepSetComparesWholeNamesWithoutRegardToCase) {
  exe.MakeDir("PsiStores/abc");
  exe.MakeDir("PsiStores/12");
  Sweep({"ABC", "123"});
  EXPECT_TRUE(exe.Exists("PsiStores/abc"));
  EXPECT_FALSE(exe.Exists("PsiStores/12"));
}

TEST_F(StoreSweepTest, StoreWithSubdirectoryLosesOnlyItsOwnFilesAndStays) {
  exe.Write("PsiStores/77/top", "t");
  exe.Write("PsiStores/77/sub/deeper/file", "f");
  exe.Write("PsiStores/77/.hidden", "h");
  Sweep({});
  EXPECT_FALSE(exe.Exists("PsiStores/77/top"));
  EXPECT_TRUE(exe.Exists("PsiStores/77/sub/deeper/file"));
  EXPECT_TRUE(exe.Exists("PsiStores/77/.hidden"));
  EXPECT_TRUE(exe.Exists("PsiStores/77"));
}

TEST_F(StoreSweepTest, FileHeldByItsProcessStaysUntilReleased) {
  exe.Write("PsiStores/88/held", "h");
  exe.Write("PsiStores/88/free", "f");
  const int fd = ::open((exe / "PsiStores/88/held").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

  Sweep({});
  EXPECT_TRUE(exe.Exists("PsiStores/88/held"));
  EXPECT_FALSE(exe.Exists("PsiStores/88/free"));

  ::close(fd);
  Sweep({});
  EXPECT_FALSE(exe.Exists("PsiStores"));
}

TEST_F(StoreSweepTest, PlainFileUnderTheRootStaysAndKeepsTheRoot) {
  exe.Write("PsiStores/999", "not a store");
  exe.Write("PsiStores/notes.txt", "n");
  Sweep({});
  EXPECT_EQ(exe.Read("PsiStores/999"), "not a store");
  EXPECT_TRUE(exe.Exists("PsiStores/notes.txt"));
}

TEST_F(StoreSweepTest, LinksAndFifosAreNeverFollowedNorRemoved) {
  outside.Write("victim/precious", "p");
  outside.Write("lone", "l");
  exe.MakeDir("PsiStores/55");
  exe.Write("PsiStores/55/own", "o");
  fs::create_directory_symlink(outside / "victim", exe / "PsiStores/dirlink");
  fs::create_symlink(outside / "lone", exe / "PsiStores/filelink");
  fs::create_directory_symlink(outside / "victim", exe / "PsiStores/55/innerlink");
  ASSERT_EQ(::mkfifo((exe / "PsiStores/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((exe / "PsiStores/55/fifo").c_str(), 0600), 0);

  Sweep({});
  EXPECT_EQ(outside.Read("victim/precious"), "p");
  EXPECT_EQ(outside.Read("lone"), "l");
  EXPECT_FALSE(exe.Exists("PsiStores/55/own"));
  for (const char* kept : {"PsiStores/dirlink", "PsiStores/filelink", "PsiStores/fifo",
                           "PsiStores/55/innerlink", "PsiStores/55/fifo"}) {
    EXPECT_TRUE(exe.Exists(kept)) << kept;
  }
  // Links and fifos are not listed: ".", "..", "55", and the one file inside it.
  EXPECT_EQ(PauseCount(), 4u);
}

}  // namespace
}  // namespace korvel::host
