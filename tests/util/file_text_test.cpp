#include "util/file_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/posix/posix_file_system.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "util/error.h"
#include "util/system_error.h"

namespace korvel::util {
namespace {

class FileTextTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  platform::posix::PosixFileSystem files_;
  testing::FakeClock clock_;
};

std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "(nothing raised)";
}

TEST_F(FileTextTest, ReadReturnsEveryByteIncludingNuls) {
  const std::string content("a\0b\r\n\0", 6);
  dir_.Write("f.bin", content);
  EXPECT_EQ(ReadFileText(files_, dir_ / "f.bin"), content);
  dir_.Write("empty", "");
  EXPECT_EQ(ReadFileText(files_, dir_ / "empty"), "");
}

TEST_F(FileTextTest, ReadOfAMissingFileNamesThePathAndTheReason) {
  EXPECT_EQ(MessageOf([&] { ReadFileText(files_, dir_ / "missing.txt"); }),
            "Cannot open file \"" + dir_ / "missing.txt" + "\". No such file or directory");
}

TEST_F(FileTextTest, ReadOfAFileLockedByAWriterFails) {
  dir_.Write("locked", "data");
  const int fd = ::open((dir_ / "locked").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const std::string message = MessageOf([&] { ReadFileText(files_, dir_ / "locked"); });
  ::close(fd);
  EXPECT_EQ(message.rfind("Cannot open file \"" + dir_ / "locked" + "\". ", 0), 0u) << message;
  EXPECT_EQ(ReadFileText(files_, dir_ / "locked"), "data");
}

TEST_F(FileTextTest, WriteCreatesOneMissingDirectoryLevel) {
  WriteFileText(files_, dir_ / "new/f.txt", "x");
  EXPECT_EQ(dir_.Read("new/f.txt"), "x");
}

TEST_F(FileTextTest, WriteIntoAMissingParentIsAnInvalidFilenameAndCreatesNothing) {
  EXPECT_EQ(MessageOf([&] { WriteFileText(files_, dir_ / "a/b/f.txt", "x"); }), "Invalid filename");
  EXPECT_FALSE(dir_.Exists("a"));
}

TEST_F(FileTextTest, WriteReplacesAndEmptyTextLeavesZeroBytes) {
  dir_.Write("f.txt", "old longer content");
  WriteFileText(files_, dir_ / "f.txt", "new");
  EXPECT_EQ(dir_.Read("f.txt"), "new");
  WriteFileText(files_, dir_ / "f.txt", "");
  EXPECT_EQ(dir_.Read("f.txt"), "");
}

TEST_F(FileTextTest, WriteOverAFileHeldByAReaderFailsWithCannotCreate) {
  dir_.Write("held", "keep");
  const int fd = ::open((dir_ / "held").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  const std::string message = MessageOf([&] { WriteFileText(files_, dir_ / "held", "x"); });
  ::close(fd);
  EXPECT_EQ(message.rfind("Cannot create file \"" + dir_ / "held" + "\". ", 0), 0u) << message;
  EXPECT_EQ(dir_.Read("held"), "keep");  // not emptied
}

TEST_F(FileTextTest, WriteNeverFollowsASymbolicLink) {
  dir_.Write("target", "precious");
  ASSERT_EQ(::symlink((dir_ / "target").c_str(), (dir_ / "link").c_str()), 0);
  EXPECT_NE(MessageOf([&] { WriteFileText(files_, dir_ / "link", "x"); }), "(nothing raised)");
  EXPECT_EQ(dir_.Read("target"), "precious");
}

TEST_F(FileTextTest, DeleteMatchingFilesLeavesHiddenSystemAndDirectoriesAndPausesPerEntry) {
  dir_.Write("a.hlt", "");
  dir_.Write("B.HLT", "");
  dir_.Write("c.hlf", "");
  dir_.Write(".hidden.hlt", "");
  dir_.MakeDir("sub.hlt");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.hlt").c_str(), 0600), 0);
  DeleteMatchingFiles(files_, clock_, dir_.path(), "*.hlt", 100);
  EXPECT_FALSE(dir_.Exists("a.hlt"));
  EXPECT_FALSE(dir_.Exists("B.HLT"));
  EXPECT_TRUE(dir_.Exists("c.hlf"));
  EXPECT_TRUE(dir_.Exists(".hidden.hlt"));
  EXPECT_TRUE(dir_.Exists("sub.hlt"));
  EXPECT_TRUE(dir_.Exists("pipe.hlt"));
  EXPECT_EQ(clock_.pauses(), (std::vector<std::int32_t>{100, 100}));
}

TEST(SystemErrorMessageTest, FormatsCodeAndDescription) {
  EXPECT_EQ(SystemErrorMessage({platform::OsErrorKind::Other, 22, "Invalid argument. "}),
            "System Error.  Code: 22.\r\nInvalid argument");
  EXPECT_EQ(SystemErrorMessage({platform::OsErrorKind::Other, 0, "whatever"}),
            "A call to an OS function failed");
}

}  // namespace
}  // namespace korvel::util
