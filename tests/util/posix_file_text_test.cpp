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

// The copy of a request: refused over a file or link already at the name, with the open
// failure's text; created in a missing directory of an existing parent like any write.
TEST_F(PosixFileTextTest, CreateNewFileTextRefusesAnythingAlreadyAtTheName) {
  dir_.Write("X.hlq", "prepared");
  ASSERT_EQ(::symlink((dir_ / "X.hlq").c_str(), (dir_ / "L.hlq").c_str()), 0);
  for (const char* name : {"X.hlq", "L.hlq"}) {
    try {
      CreateNewFileText(files_, dir_ / name, "copy", platform::FileAccess::OwnerOnly);
      ADD_FAILURE() << "no failure raised for " << name;
    } catch (const Error& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "Cannot create file \"" + (dir_ / name) + "\". File exists");
    }
  }
  EXPECT_EQ(dir_.Read("X.hlq"), "prepared");
  CreateNewFileText(files_, dir_ / "sub/Y.hlq", "copy", platform::FileAccess::OwnerOnly);
  EXPECT_EQ(dir_.Read("sub/Y.hlq"), "copy");
}

TEST_F(PosixFileTextTest, ReadsOverTheCapRaiseTheOpenFailure) {
  dir_.Write("big", std::string(100, '\n'));
  EXPECT_EQ(ReadFileText(files_, dir_ / "big", 100).size(), 100u);
  EXPECT_EQ(ReadFileHead(files_, dir_ / "big", 10), std::string(10, '\n'));
  try {
    ReadFileText(files_, dir_ / "big", 99);
    ADD_FAILURE() << "no failure raised";
  } catch (const Error& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Cannot open file \"" + (dir_ / "big") + "\". File too large");
  }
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
