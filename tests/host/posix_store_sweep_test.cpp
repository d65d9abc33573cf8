// The store sweep against what only a POSIX file system has: dot files, symbolic links and
// fifos, none of which a sweep may follow or remove.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/store_sweep.h"
#include "platform/platform.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace korvel::host {
namespace {

namespace fs = std::filesystem;

TEST(PosixStoreSweepTest, DotFilesLinksAndFifosAreNeverFollowedNorRemoved) {
  testing::TempDir exe;
  testing::TempDir outside;
  testing::FakeClock clock;
  outside.Write("victim/precious", "p");
  outside.Write("lone", "l");
  exe.MakeDir("PsiStores/55");
  exe.Write("PsiStores/55/own", "o");
  exe.Write("PsiStores/55/.hidden", "h");
  fs::create_directory_symlink(outside / "victim", exe / "PsiStores/dirlink");
  fs::create_symlink(outside / "lone", exe / "PsiStores/filelink");
  fs::create_directory_symlink(outside / "victim", exe / "PsiStores/55/innerlink");
  ASSERT_EQ(::mkfifo((exe / "PsiStores/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((exe / "PsiStores/55/fifo").c_str(), 0600), 0);

  SweepPsiStores(platform::NativePlatform().files, clock, exe.path(), {}, 100);
  EXPECT_EQ(outside.Read("victim/precious"), "p");
  EXPECT_EQ(outside.Read("lone"), "l");
  EXPECT_FALSE(exe.Exists("PsiStores/55/own"));
  for (const char* kept : {"PsiStores/dirlink", "PsiStores/filelink", "PsiStores/fifo",
                           "PsiStores/55/.hidden", "PsiStores/55/innerlink", "PsiStores/55/fifo"}) {
    EXPECT_TRUE(exe.Exists(kept)) << kept;
  }
  // Dot files, links and fifos are not listed: ".", "..", "55", and the one file inside it.
  EXPECT_EQ(clock.pauses().size(), 4u);
}

}  // namespace
}  // namespace korvel::host
