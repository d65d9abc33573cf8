// File helpers against what only a POSIX file system has: symbolic links, dot files and fifos.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "util/error.h"
#include "util/file_text.h"

namespace korvel::util {
namespace {

class PosixFileTextTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  platform::FileSystem& files_ = platform::NativePlatform().files;
  testing::FakeClock clock_;
};

TEST_F(PosixFileTextTest, WriteNeverFollowsASymbolicLink) {
  dir_.Write("target", "precious");
  ASSERT_EQ(::symlink((dir_ / "target").c_str(), (dir_ / "link").c_str()), 0);
  EXPECT_THROW(WriteFileText(files_, dir_ / "link", "x"), Error);
  EXPECT_EQ(dir_.Read("target"), "precious");
}

TEST_F(PosixFileTextTest, DeleteMatchingFilesLeavesDotFilesAndFifos) {
  dir_.Write("a.hlt", "");
  dir_.Write(".hidden.hlt", "");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.hlt").c_str(), 0600), 0);
  DeleteMatchingFiles(files_, clock_, dir_.path(), "*.hlt", 100);
  EXPECT_FALSE(dir_.Exists("a.hlt"));
  EXPECT_TRUE(dir_.Exists(".hidden.hlt"));
  EXPECT_TRUE(dir_.Exists("pipe.hlt"));
  EXPECT_EQ(clock_.pauses(), (std::vector<std::int32_t>{100}));
}

}  // namespace
}  // namespace korvel::util
