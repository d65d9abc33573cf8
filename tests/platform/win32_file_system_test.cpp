// What only the Windows file system has: hidden and system attributes, share modes held by
// handles of other programs, letter case that does not tell names apart, device names.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "util/file_text.h"

namespace korvel::platform {
namespace {

class Win32FileSystemTest : public ::testing::Test {
 protected:
  void Mark(const std::string& relative, DWORD attributes) {
    ASSERT_TRUE(::SetFileAttributesA((dir_ / relative).c_str(), attributes)) << relative;
  }
  std::vector<std::string> Names(const std::string& mask, ScanFilter filter) {
    std::vector<std::string> names;
    for (const DirEntry& entry : files_.Scan(dir_.path(), mask, filter))
      names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  // A handle of "another program" on the file, with the given access and share mode.
  HANDLE Open(const std::string& relative, DWORD access, DWORD share) {
    const HANDLE handle = ::CreateFileA((dir_ / relative).c_str(), access, share, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << relative;
    return handle;
  }

  testing::TempDir dir_;
  FileSystem& files_ = NativePlatform().files;
};

using NameList = std::vector<std::string>;

TEST_F(Win32FileSystemTest, ScansSkipHiddenAndSystemEntriesAndDeletionLeavesThem) {
  for (const char* name : {"plain.hlt", "hidden.hlt", "system.hlt", "both.hlt"}) {
    dir_.Write(name, "");
  }
  dir_.MakeDir("hiddendir");
  Mark("hidden.hlt", FILE_ATTRIBUTE_HIDDEN);
  Mark("system.hlt", FILE_ATTRIBUTE_SYSTEM);
  Mark("both.hlt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  Mark("hiddendir", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(Names("*.hlt", ScanFilter::PlainFiles), (NameList{"plain.hlt"}));
  EXPECT_EQ(Names("*", ScanFilter::FilesAndDirectories), (NameList{".", "..", "plain.hlt"}));

  testing::FakeClock clock;
  util::DeleteMatchingFiles(files_, clock, dir_.path(), "*.hlt", 100);
  EXPECT_EQ(clock.pauses(), (std::vector<std::int32_t>{100}));
  for (const char* kept : {"hidden.hlt", "system.hlt", "both.hlt"}) {
    EXPECT_TRUE(dir_.Exists(kept)) << kept;
  }
  EXPECT_FALSE(dir_.Exists("plain.hlt"));
}

TEST_F(Win32FileSystemTest, ShareModesOfOtherHandlesDecideWhatMayBeDone) {
  dir_.Write("f", "content");
  struct Case {
    const char* holder;
    DWORD access;
    DWORD share;
    bool readable;
    bool movable;  // renaming and deleting need the same sharing
  };
  const Case cases[] = {
      {"writer sharing nothing", GENERIC_WRITE, 0, false, false},
      {"writer sharing reading", GENERIC_WRITE, FILE_SHARE_READ, false, false},
      {"reader sharing reading", GENERIC_READ, FILE_SHARE_READ, true, false},
      {"reader sharing everything", GENERIC_READ,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true, true},
  };
  for (const Case& c : cases) {
    const HANDLE handle = Open("f", c.access, c.share);
    const ReadOutcome read = files_.ReadWholeFile(dir_ / "f");
    EXPECT_EQ(!read.error.failed(), c.readable) << c.holder;
    if (!c.readable) {
      EXPECT_EQ(read.error.kind, OsErrorKind::SharingViolation) << c.holder;
    }
    EXPECT_FALSE(files_.WriteWholeFile(dir_ / "f", "x").ok()) << c.holder;
    const bool moved = files_.Rename(dir_ / "f", dir_ / "g");
    EXPECT_EQ(moved, c.movable) << c.holder;
    if (moved) {
      ASSERT_TRUE(files_.Rename(dir_ / "g", dir_ / "f")) << c.holder;
    }
    ::CloseHandle(handle);
    EXPECT_EQ(dir_.Read("f"), "content") << c.holder;
  }
  // Deleting needs delete sharing from every other handle.
  const HANDLE reader = Open("f", GENERIC_READ, FILE_SHARE_READ);
  EXPECT_FALSE(files_.RemoveFile(dir_ / "f"));
  ::CloseHandle(reader);
  EXPECT_TRUE(files_.RemoveFile(dir_ / "f"));
}

TEST_F(Win32FileSystemTest, LetterCaseDoesNotTellNamesApart) {
  dir_.Write("Request.HLF", "r");
  EXPECT_TRUE(files_.FileExists(dir_ / "request.hlf"));
  EXPECT_EQ(files_.ReadWholeFile(dir_ / "REQUEST.hlf").bytes, "r");
  EXPECT_EQ(Names("*.hlf", ScanFilter::PlainFiles), (NameList{"Request.HLF"}));
  dir_.Write("other.hlq", "");
  EXPECT_FALSE(files_.Rename(dir_ / "request.hlf", dir_ / "OTHER.HLQ"));  // the same name
  EXPECT_TRUE(files_.Rename(dir_ / "request.HLF", dir_ / "request.hlq"));
  EXPECT_EQ(Names("*", ScanFilter::PlainFiles), (NameList{"other.hlq", "request.hlq"}));
}

TEST_F(Win32FileSystemTest, DeviceNamesAreNeitherReadNorWritten) {
  for (const char* device : {"NUL", "nul.hlt", "CON"}) {
    EXPECT_TRUE(files_.ReadWholeFile(dir_ / device).error.failed()) << device;
    EXPECT_FALSE(files_.WriteWholeFile(dir_ / device, "x").ok()) << device;
  }
}

TEST_F(Win32FileSystemTest, ErrorsCarryTheSystemCodeAndMessage) {
  const OsError missing = files_.ReadWholeFile(dir_ / "missing").error;
  EXPECT_EQ(missing.code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing.kind, OsErrorKind::FileNotFound);
  char text[256] = {};
  ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   ERROR_FILE_NOT_FOUND, 0, text, sizeof text, nullptr);
  std::string expected = text;
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) {
    expected.pop_back();
  }
  EXPECT_EQ(missing.description, expected);

  const OsError noParent = files_.MakeDirectory(dir_ / "a/b");
  EXPECT_EQ(noParent.code, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(noParent.kind, OsErrorKind::PathNotFound);
  dir_.MakeDir("d");
  const OsError exists = files_.MakeDirectory(dir_ / "d");
  EXPECT_EQ(exists.code, ERROR_ALREADY_EXISTS);
  EXPECT_EQ(exists.kind, OsErrorKind::AlreadyExists);
}

}  // namespace
}  // namespace korvel::platform
