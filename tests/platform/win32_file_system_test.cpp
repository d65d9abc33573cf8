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

// A cap that no file of these tests comes near.
constexpr std::uint64_t kAnySize = 1 << 20;

// Each test works in its own temporary directory against the native file system, and other
// programs are played by raw CreateFileA handles.
class Win32FileSystemTest : public ::testing::Test {
 protected:
  void Mark(const std::string& relative, DWORD attributes) {
    ASSERT_TRUE(::SetFileAttributesA((dir_ / relative).c_str(), attributes)) << relative;
  }
  // The names a scan of the test directory returns, sorted so the comparisons do not depend on
  // listing order. A failed scan is reported and yields an empty list.
  std::vector<std::string> Names(const std::string& mask, ScanFilter filter) {
    std::vector<std::string> names;
    const Result<std::vector<DirEntry>> entries = files_.Scan(dir_.path(), mask, filter);
    EXPECT_TRUE(entries.ok()) << mask;
    for (const DirEntry& entry : entries.value_or({})) names.push_back(entry.name);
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
  // The real backend, not a fake, so the system's own rules on attributes, sharing and case are
  // what is tested.
  FileSystem& files_ = NativePlatform().files;
};

using NameList = std::vector<std::string>;

// The failure of a call that returns a value, or success.
template <class T>
Status StatusOf(const Result<T>& result) {
  // Lets calls that return a Result sit in the same case table as calls that return a Status.
  if (result.ok()) return Ok();
  return result.error();
}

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
  // Hidden directories are skipped as well, while the "." and ".." entries are listed.
  EXPECT_EQ(Names("*", ScanFilter::FilesAndDirectories), (NameList{".", "..", "plain.hlt"}));

  testing::FakeClock clock;
  util::DeleteMatchingFiles(files_, clock, dir_.path(), "*.hlt", 100);
  // With one matching plain file, exactly one pause of 100 is recorded on the fake clock.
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
    // Reading fails while the other handle writes, even when it shares reading: under the Windows
    // sharing rules ReadWholeFile's own open then does not share writing.
    const Result<std::string> read = files_.ReadWholeFile(dir_ / "f", kAnySize);
    EXPECT_EQ(read.ok(), c.readable) << c.holder;
    if (!c.readable) {
      EXPECT_EQ(read.error().kind, OsErrorKind::SharingViolation) << c.holder;
    }
    // Writing fails for every holder, even one sharing everything, and it fails at the step that
    // opens the file.
    const Status written = files_.WriteWholeFile(dir_ / "f", "x");
    ASSERT_TRUE(written.failed()) << c.holder;
    EXPECT_EQ(written.error().kind, OsErrorKind::SharingViolation) << c.holder;
    EXPECT_EQ(written.error().step, OsStep::Create) << c.holder;
    const Status moved = files_.Rename(dir_ / "f", dir_ / "g");
    EXPECT_EQ(moved.ok(), c.movable) << c.holder;
    if (moved.ok()) {
      // Renamed back so that the next case again starts from a file named "f".
      ASSERT_TRUE(files_.Rename(dir_ / "g", dir_ / "f").ok()) << c.holder;
    } else {
      EXPECT_EQ(moved.error().kind, OsErrorKind::SharingViolation) << c.holder;
      // The subject of a failed rename is the source path.
      EXPECT_EQ(moved.error().subject, dir_ / "f") << c.holder;
    }
    ::CloseHandle(handle);
    // Failed writes and renames leave the content untouched, so no open truncated the file.
    EXPECT_EQ(dir_.Read("f"), "content") << c.holder;
  }
  // Deleting needs delete sharing from every other handle.
  const HANDLE reader = Open("f", GENERIC_READ, FILE_SHARE_READ);
  // A reader that shares only reading keeps deletion out until its handle is closed.
  EXPECT_TRUE(files_.RemoveFile(dir_ / "f").failed());
  ::CloseHandle(reader);
  EXPECT_TRUE(files_.RemoveFile(dir_ / "f").ok());
}

TEST_F(Win32FileSystemTest, LetterCaseDoesNotTellNamesApart) {
  dir_.Write("Request.HLF", "r");
  EXPECT_TRUE(files_.FileExists(dir_ / "request.hlf"));
  EXPECT_EQ(files_.ReadWholeFile(dir_ / "REQUEST.hlf", kAnySize).value_or(""), "r");
  // The scan reports the name as it was stored, not as a mask or lookup spelled it.
  EXPECT_EQ(Names("*.hlf", ScanFilter::PlainFiles), (NameList{"Request.HLF"}));
  dir_.Write("other.hlq", "");
  // Renaming onto a name that differs only in case hits the existing file; Rename refuses with
  // AlreadyExists instead of replacing it, and names the destination.
  const Status onto = files_.Rename(dir_ / "request.hlf", dir_ / "OTHER.HLQ");  // the same name
  ASSERT_TRUE(onto.failed());
  EXPECT_EQ(onto.error().kind, OsErrorKind::AlreadyExists);
  EXPECT_EQ(onto.error().subject, dir_ / "OTHER.HLQ");
  // A source spelled in any case is found, and the new name is stored as given.
  EXPECT_TRUE(files_.Rename(dir_ / "request.HLF", dir_ / "request.hlq").ok());
  EXPECT_EQ(Names("*", ScanFilter::PlainFiles), (NameList{"other.hlq", "request.hlq"}));
}

// Reserved device names, even with an extension as in "nul.hlt", must fail rather than read from
// or write to the device.
TEST_F(Win32FileSystemTest, DeviceNamesAreNeitherReadNorWritten) {
  for (const char* device : {"NUL", "nul.hlt", "CON"}) {
    EXPECT_TRUE(files_.ReadWholeFile(dir_ / device, kAnySize).failed()) << device;
    EXPECT_TRUE(files_.WriteWholeFile(dir_ / device, "x").failed()) << device;
  }
}

TEST_F(Win32FileSystemTest, ErrorsCarryTheSystemCodeAndMessageAndThePath) {
  const Result<std::string> missing = files_.ReadWholeFile(dir_ / "missing", kAnySize);
  ASSERT_TRUE(missing.failed());
  EXPECT_EQ(missing.error().code, ERROR_FILE_NOT_FOUND);
  char text[256] = {};
  ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   ERROR_FILE_NOT_FOUND, 0, text, sizeof text, nullptr);
  std::string expected = text;
  // System messages end with a line break, which the error description leaves out; the expected
  // text is trimmed the same way.
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) {
    expected.pop_back();
  }
  EXPECT_EQ(missing.error().description, expected);

  dir_.MakeDir("d");
  dir_.Write("f", "content");
  // 300 characters are more than one path component may have, which gives NameTooLong.
  const std::string longName(300, 'n');
  struct Case {
    const char* call;
    Status status;
    OsErrorKind kind;
    std::string subject;
    OsStep step;
  };
  // Each call runs as the table is built, in this order, and only its status is kept. Only the
  // failures in creating a file carry the Create step; all others carry Unspecified.
  const Case cases[] = {
      {"read missing", StatusOf(files_.ReadWholeFile(dir_ / "missing", kAnySize)),
       OsErrorKind::FileNotFound, dir_ / "missing", OsStep::Unspecified},
      {"read a directory", StatusOf(files_.ReadWholeFile(dir_ / "d", kAnySize)),
       OsErrorKind::IsADirectory, dir_ / "d", OsStep::Unspecified},
      {"read a long name", StatusOf(files_.ReadWholeFile(dir_ / longName, kAnySize)),
       OsErrorKind::NameTooLong, dir_ / longName, OsStep::Unspecified},
      {"write without directory", files_.WriteWholeFile(dir_ / "no/f", "x"),
       OsErrorKind::PathNotFound, dir_ / "no/f", OsStep::Create},
      {"write a directory", files_.WriteWholeFile(dir_ / "d", "x"), OsErrorKind::IsADirectory,
       dir_ / "d", OsStep::Create},
      {"replace without directory",
       files_.ReplaceFileAtomically(dir_ / "no/f", "x", FileAccess::Default),
       OsErrorKind::PathNotFound, dir_ / "no/f", OsStep::Create},
      {"make without parent", files_.MakeDirectory(dir_ / "a/b"), OsErrorKind::PathNotFound,
       dir_ / "a/b", OsStep::Unspecified},
      {"make existing", files_.MakeDirectory(dir_ / "d"), OsErrorKind::AlreadyExists, dir_ / "d",
       OsStep::Unspecified},
      {"remove a directory", files_.RemoveFile(dir_ / "d"), OsErrorKind::IsADirectory, dir_ / "d",
       OsStep::Unspecified},
      {"delete a plain file as directory", files_.DeleteDirectory(dir_ / "f"),
       OsErrorKind::NotADirectory, dir_ / "f", OsStep::Unspecified},
      {"rename missing", files_.Rename(dir_ / "missing", dir_ / "g"), OsErrorKind::FileNotFound,
       dir_ / "missing", OsStep::Unspecified},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.status.failed()) << c.call;
    EXPECT_EQ(c.status.error().kind, c.kind) << c.call << ": " << c.status.error().description;
    EXPECT_EQ(c.status.error().subject, c.subject) << c.call;
    EXPECT_EQ(c.status.error().step, c.step) << c.call;
    EXPECT_FALSE(c.status.error().description.empty()) << c.call;
  }
  // None of the failing calls touched the plain file.
  EXPECT_EQ(dir_.Read("f"), "content");
}

TEST_F(Win32FileSystemTest, ASealedFileCanBeReadByOthersButNotChangedUntilItIsRemoved) {
  dir_.Write("X.hlt", "checked");
  dir_.Write("other", "replacement");
  // The request is read first, then sealed with the content that was read.
  ASSERT_EQ(files_.ReadRequest(dir_ / "X.hlt", kAnySize).value_or("?"), "checked");
  ASSERT_TRUE(files_.Seal(dir_ / "X.hlt", "checked").ok());
  const std::string sealed = dir_ / "X.hlt";
  // Opens with every kind of sharing, so only the sharing of the seal's own handle can refuse it;
  // returns the system error, or ERROR_SUCCESS when the open worked.
  const auto refusedOpen = [&](DWORD access) {
    const HANDLE handle = ::CreateFileA(sealed.c_str(), access,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
    ::CloseHandle(handle);
    return static_cast<DWORD>(ERROR_SUCCESS);
  };
  // A sealed file refuses opening for writing and for deletion, deleting, moving away and being
  // replaced, and its content stays as it was.
  const auto everyoneIsKeptOut = [&](const char* when) {
    EXPECT_EQ(refusedOpen(GENERIC_WRITE), ERROR_SHARING_VIOLATION) << when;
    EXPECT_EQ(refusedOpen(DELETE), ERROR_SHARING_VIOLATION) << when;
    EXPECT_FALSE(::DeleteFileA(sealed.c_str())) << when;
    EXPECT_FALSE(::MoveFileA(sealed.c_str(), (dir_ / "moved").c_str())) << when;
    EXPECT_FALSE(::MoveFileExA((dir_ / "other").c_str(), sealed.c_str(), MOVEFILE_REPLACE_EXISTING))
        << when;
    EXPECT_EQ(dir_.Read("X.hlt"), "checked") << when;
  };
  everyoneIsKeptOut("sealed");
  // The child reads it, sharing it with readers.
  const HANDLE child = Open("X.hlt", GENERIC_READ, FILE_SHARE_READ);
  char bytes[16] = {};
  DWORD got = 0;
  EXPECT_TRUE(::ReadFile(child, bytes, sizeof bytes, &got, nullptr));
  EXPECT_EQ(std::string(bytes, got), "checked");
  // While the child holds it without delete sharing it cannot be deleted, and it stays sealed.
  EXPECT_EQ(files_.RemoveFile(sealed).error().kind, OsErrorKind::SharingViolation);
  ::CloseHandle(child);
  // A deletion that failed because of the child's handle leaves the seal in place.
  everyoneIsKeptOut("after a deletion that failed");

  // Deleted through the file system (under another spelling of its name), the seal goes too.
  ASSERT_TRUE(files_.RemoveFile(dir_ / "x.HLT").ok());
  // After RemoveFile succeeds, the name is free: a new file can take it and is not sealed.
  EXPECT_FALSE(dir_.Exists("X.hlt"));
  ASSERT_TRUE(::MoveFileExA((dir_ / "other").c_str(), sealed.c_str(), 0));
  EXPECT_EQ(refusedOpen(GENERIC_WRITE), ERROR_SUCCESS);
  EXPECT_TRUE(::DeleteFileA(sealed.c_str()));
}

TEST_F(Win32FileSystemTest, AFileWithASecondNameOrAWriterIsNeitherReadNorSealed) {
  dir_.Write("secret", "not yours");
  // Skipped where the file system cannot make hard links.
  if (!::CreateHardLinkA((dir_ / "X.hlt").c_str(), (dir_ / "secret").c_str(), nullptr)) {
    GTEST_SKIP() << "no hard link can be made here: " << ::GetLastError();
  }
  // The hard link gives the file a second name, so ReadRequest and Seal both refuse it.
  EXPECT_TRUE(files_.ReadRequest(dir_ / "X.hlt", kAnySize).failed());
  EXPECT_TRUE(files_.Seal(dir_ / "X.hlt", "not yours").failed());
  // The write succeeding shows that the failed Seal left nothing sealed.
  EXPECT_TRUE(files_.WriteWholeFile(dir_ / "X.hlt", "free").ok());  // not sealed
  EXPECT_TRUE(::DeleteFileA((dir_ / "X.hlt").c_str()));

  dir_.Write("Y.hlt", "being written");
  const HANDLE writer = Open("Y.hlt", GENERIC_WRITE, FILE_SHARE_READ);
  // A handle still writing the file makes both ReadRequest and Seal fail with a sharing violation.
  EXPECT_EQ(files_.ReadRequest(dir_ / "Y.hlt", kAnySize).error().kind,
            OsErrorKind::SharingViolation);
  EXPECT_EQ(files_.Seal(dir_ / "Y.hlt", "being written").error().kind,
            OsErrorKind::SharingViolation);
  ::CloseHandle(writer);
  // Once the writer is closed, the file can be removed.
  EXPECT_TRUE(files_.RemoveFile(dir_ / "Y.hlt").ok());
}

TEST_F(Win32FileSystemTest, ScansFailOnlyForADirectoryThatCannotBeListed) {
  dir_.MakeDir("empty");
  // An empty directory gives an empty list rather than a failure.
  const Result<std::vector<DirEntry>> none =
      files_.Scan(dir_ / "empty\\", "*.hlf", ScanFilter::PlainFiles);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().empty());
  const Result<std::vector<DirEntry>> missing =
      files_.Scan(dir_ / "missing\\", "*.hlf", ScanFilter::PlainFiles);
  ASSERT_TRUE(missing.failed());
  EXPECT_EQ(missing.error().kind, OsErrorKind::PathNotFound);
  // The subject is the directory exactly as passed, trailing backslash included.
  EXPECT_EQ(missing.error().subject, dir_ / "missing\\");
}

}  // namespace
}  // namespace korvel::platform
