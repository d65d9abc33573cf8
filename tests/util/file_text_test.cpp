/*
 * Tests the file helpers on the native file system inside a temporary directory. They check the
 * exact bytes read and written, the full text of raised errors, and that a failure leaves files
 * and directories untouched. MessageOf turns a raised Error into its message so whole strings can
 * be compared. A fake clock records the pauses DeleteMatchingFiles asks for instead of waiting.
 * Tests that hold a file open make their call inside a nested scope, so the handle is released
 * before the follow-up check touches the file.
 */
#include "util/file_text.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/platform.h"
#include "support/fake_clock.h"
#include "support/held_open_file.h"
#include "support/system_texts.h"
#include "support/temp_dir.h"
#include "util/error.h"
#include "util/system_error.h"

namespace korvel::util {
namespace {

// Each test gets a fresh temporary directory, the native file system and a fake clock, which the
// helpers under test take as arguments.
class FileTextTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  platform::FileSystem& files_ = platform::NativePlatform().files;
  testing::FakeClock clock_;
};

// A call that unexpectedly succeeds yields "(nothing raised)", so the comparison fails with a
// readable value; exceptions not derived from Error pass through.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "(nothing raised)";
}

TEST_F(FileTextTest, ReadReturnsEveryByteIncludingNuls) {
  // Built with an explicit length so the embedded NULs survive; all six bytes, CR LF included,
  // must come back unchanged.
  const std::string content("a\0b\r\n\0", 6);
  dir_.Write("f.bin", content);
  EXPECT_EQ(ReadFileText(files_, dir_ / "f.bin"), content);
  dir_.Write("empty", "");
  EXPECT_EQ(ReadFileText(files_, dir_ / "empty"), "");
}

TEST_F(FileTextTest, ReadOfAMissingFileNamesThePathAndTheReason) {
  // The expected text is the quoted path, a period and space, then the platform's own wording for
  // a missing file.
  EXPECT_EQ(MessageOf([&] { ReadFileText(files_, dir_ / "missing.txt"); }),
            "Cannot open file \"" + dir_ / "missing.txt" + "\". " + testing::MissingFileText());
}

TEST_F(FileTextTest, ReadOfAFileLockedByAWriterFails) {
  dir_.Write("locked", "data");
  std::string message;
  {
    // The writer lives only in this scope, so the later read of the same file runs after it is
    // released and must succeed.
    const testing::HeldOpenFile writer(dir_ / "locked", testing::HeldOpenFile::Mode::Writer);
    message = MessageOf([&] { ReadFileText(files_, dir_ / "locked"); });
  }
  // rfind at position 0 checks only the prefix, because the reason after it is the platform's own
  // text.
  EXPECT_EQ(message.rfind("Cannot open file \"" + dir_ / "locked" + "\". ", 0), 0u) << message;
  EXPECT_EQ(ReadFileText(files_, dir_ / "locked"), "data");
}

TEST_F(FileTextTest, WriteCreatesOneMissingDirectoryLevel) {
  // Only "new" is missing, one level below an existing directory.
  WriteFileText(files_, dir_ / "new/f.txt", "x");
  EXPECT_EQ(dir_.Read("new/f.txt"), "x");
}

TEST_F(FileTextTest, WriteIntoAMissingParentIsAnInvalidFilenameAndCreatesNothing) {
  // Two missing levels fail with a fixed message, and the first level must not be left behind.
  EXPECT_EQ(MessageOf([&] { WriteFileText(files_, dir_ / "a/b/f.txt", "x"); }), "Invalid filename");
  EXPECT_FALSE(dir_.Exists("a"));
}

TEST_F(FileTextTest, WriteReplacesAndEmptyTextLeavesZeroBytes) {
  dir_.Write("f.txt", "old longer content");
  // A shorter write truncates, so "old longer content" becomes exactly "new"; empty text then
  // leaves a zero-byte file rather than removing it.
  WriteFileText(files_, dir_ / "f.txt", "new");
  EXPECT_EQ(dir_.Read("f.txt"), "new");
  WriteFileText(files_, dir_ / "f.txt", "");
  EXPECT_EQ(dir_.Read("f.txt"), "");
}

TEST_F(FileTextTest, WriteOverAFileHeldByAReaderFailsWithCannotCreate) {
  dir_.Write("held", "keep");
  std::string message;
  {
    const testing::HeldOpenFile reader(dir_ / "held", testing::HeldOpenFile::Mode::Reader);
    // The failed create must not have truncated the file the reader holds.
    message = MessageOf([&] { WriteFileText(files_, dir_ / "held", "x"); });
  }
  EXPECT_EQ(message.rfind("Cannot create file \"" + dir_ / "held" + "\". ", 0), 0u) << message;
  EXPECT_EQ(dir_.Read("held"), "keep");  // not emptied
}

TEST_F(FileTextTest, DeleteMatchingFilesLeavesOtherNamesAndDirectoriesAndPausesPerEntry) {
  dir_.Write("a.hlt", "");
  dir_.Write("B.HLT", "");
  dir_.Write("c.hlf", "");
  dir_.MakeDir("sub.hlt");
  // Names match without regard to case, so B.HLT goes, but the directory sub.hlt stays; two files
  // deleted record two 100 ms pauses.
  DeleteMatchingFiles(files_, clock_, dir_.path(), "*.hlt", 100);
  EXPECT_FALSE(dir_.Exists("a.hlt"));
  EXPECT_FALSE(dir_.Exists("B.HLT"));
  EXPECT_TRUE(dir_.Exists("c.hlf"));
  EXPECT_TRUE(dir_.Exists("sub.hlt"));
  EXPECT_EQ(clock_.pauses(), (std::vector<std::int32_t>{100, 100}));
}

TEST(SystemErrorMessageTest, FormatsCodeAndDescription) {
  // With code 22, the description follows a CR LF with its trailing ". " dropped; code 0 gives a
  // fixed generic message whatever the description.
  EXPECT_EQ(SystemErrorMessage({platform::OsErrorKind::Other, 22, "Invalid argument. ", {}}),
            "System Error.  Code: 22.\r\nInvalid argument");
  EXPECT_EQ(SystemErrorMessage({platform::OsErrorKind::Other, 0, "whatever", {}}),
            "A call to an OS function failed");
}

}  // namespace
}  // namespace korvel::util
