// The file system promises of platform/file_system.h, through the native backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/file_access.h"
#include "support/held_open_file.h"
#include "support/temp_dir.h"

namespace korvel::platform {
namespace {

using testing::HeldOpenFile;

// Each test gets a fresh temporary directory and works on it through the native platform's file
// system.
class FileSystemContract : public ::testing::Test {
 protected:
  // Takes value() without checking, so it is meant only for scans expected to succeed. Names are
  // sorted so the comparison does not depend on the order the directory lists them in.
  std::vector<std::string> Names(const std::string& mask, ScanFilter filter) {
    std::vector<std::string> names;
    for (const DirEntry& entry : files_.Scan(dir_.path(), mask, filter).value())
      names.push_back(entry.name);
    // The sort is by byte, so upper case comes first: "B.HLT" sorts before "a.hlt", as the
    // expected lists are written.
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir dir_;
  FileSystem& files_ = NativePlatform().files;
};

using NameList = std::vector<std::string>;

TEST_F(FileSystemContract, ScanMatchesMasksWithoutRegardToCase) {
  for (const char* name : {"a.hlt", "B.HLT", "c.hlf", "client.log", "client.log.1",
                           "client.log.1.bak", "client.txt", "other.log"}) {
    dir_.Write(name, "");
  }
  // sub.hlt matches "*.hlt" but is a directory, so the PlainFiles scans must leave it out.
  dir_.MakeDir("sub.hlt");
  struct Case {
    const char* mask;
    NameList names;
  };
  // Each mask matches in either letter case, and "?" stands for exactly one character, so "?.hl?"
  // takes c.hlf but not client.log. A mask without wildcards names one file.
  const Case cases[] = {
      {"*.hlt", {"B.HLT", "a.hlt"}},
      {"*.HLT", {"B.HLT", "a.hlt"}},
      {"?.hl?", {"B.HLT", "a.hlt", "c.hlf"}},
      // A trailing ".*" also matches the name without anything after it.
      {"client.log.*", {"client.log", "client.log.1", "client.log.1.bak"}},
      {"CLIENT.LOG", {"client.log"}},
      {"nothing.*", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Names(c.mask, ScanFilter::PlainFiles), c.names) << c.mask;
  }
}

TEST_F(FileSystemContract, ScanFiltersDirectoriesAndListsTheDotEntriesWithThem) {
  dir_.Write("f.txt", "");
  dir_.MakeDir("d");
  EXPECT_EQ(Names("*.*", ScanFilter::PlainFiles), (NameList{"f.txt"}));
  // Asking for directories too brings in "." and ".." as well as d.
  EXPECT_EQ(Names("*.*", ScanFilter::FilesAndDirectories), (NameList{".", "..", "d", "f.txt"}));
  // With every name allowed, all entries except the one file must report themselves as
  // directories, the dot entries included.
  for (const DirEntry& entry : files_.Scan(dir_.path(), "*", ScanFilter::FilesAndDirectories).value()) {
    EXPECT_EQ(entry.isDirectory, entry.name != "f.txt") << entry.name;
  }
  EXPECT_TRUE(files_.Scan(dir_ / "missing/", "*.*", ScanFilter::FilesAndDirectories).failed());
}

TEST_F(FileSystemContract, WholeFilesRoundTripEveryByte) {
  // The length is given because the text starts with a null character, which would otherwise end
  // the string at once. The ten bytes also hold CR, LF and 0xFF, so any newline translation would
  // show.
  const std::string bytes("\0\r\n\xff text\r", 10);
  ASSERT_TRUE(files_.WriteWholeFile(dir_ / "f.bin", bytes).ok());
  EXPECT_EQ(files_.ReadWholeFile(dir_ / "f.bin").value(), bytes);
  // A second write empties the file first.
  ASSERT_TRUE(files_.WriteWholeFile(dir_ / "f.bin", "ab").ok());
  EXPECT_EQ(dir_.Read("f.bin"), "ab");
  // Writing nothing leaves an empty file rather than the previous two bytes.
  ASSERT_TRUE(files_.WriteWholeFile(dir_ / "f.bin", "").ok());
  EXPECT_EQ(dir_.Read("f.bin"), "");
}

// A missing file reports FileNotFound, a non-empty description, and the very path it was asked
// for.
TEST_F(FileSystemContract, FailuresCarryTheirKind) {
  const Result<std::string> missing = files_.ReadWholeFile(dir_ / "missing.txt");
  ASSERT_TRUE(missing.failed());
  EXPECT_EQ(missing.error().kind, OsErrorKind::FileNotFound);
  EXPECT_FALSE(missing.error().description.empty());
  EXPECT_EQ(missing.error().subject, dir_ / "missing.txt");
  EXPECT_TRUE(files_.ReadWholeFile(dir_.path()).failed());  // a directory

  // The write fails where the file is created, since its directory a does not exist.
  const Status noDir = files_.WriteWholeFile(dir_ / "a/b.txt", "x");
  ASSERT_TRUE(noDir.failed());
  EXPECT_EQ(noDir.error().step, OsStep::Create);

  EXPECT_TRUE(files_.MakeDirectory(dir_ / "new").ok());
  // A second MakeDirectory of the same name reports AlreadyExists, and one inside a missing parent
  // reports PathNotFound.
  EXPECT_EQ(files_.MakeDirectory(dir_ / "new").error().kind, OsErrorKind::AlreadyExists);
  EXPECT_EQ(files_.MakeDirectory(dir_ / "a/b").error().kind, OsErrorKind::PathNotFound);
  // The failed call above created no parent on the way.
  EXPECT_FALSE(files_.DirectoryExists(dir_ / "a"));
}

TEST_F(FileSystemContract, RenameNeverReplacesAndDeleteTakesPlainFilesOnly) {
  dir_.Write("from", "1");
  dir_.Write("to", "2");
  // Rename onto an existing name fails and leaves the target's content alone.
  EXPECT_TRUE(files_.Rename(dir_ / "from", dir_ / "to").failed());
  EXPECT_EQ(dir_.Read("to"), "2");
  EXPECT_TRUE(files_.Rename(dir_ / "from", dir_ / "moved").ok());
  EXPECT_EQ(dir_.Read("moved"), "1");
  // from is gone after the move, so renaming it again fails.
  EXPECT_TRUE(files_.Rename(dir_ / "from", dir_ / "again").failed());

  dir_.MakeDir("d");
  // RemoveFile refuses a directory, and removing the same file twice fails the second time.
  EXPECT_TRUE(files_.RemoveFile(dir_ / "d").failed());
  EXPECT_TRUE(files_.RemoveFile(dir_ / "moved").ok());
  EXPECT_TRUE(files_.RemoveFile(dir_ / "moved").failed());

  dir_.Write("d/inside", "");
  // A directory with something in it is not deleted; once emptied, it is.
  EXPECT_TRUE(files_.DeleteDirectory(dir_ / "d").failed());
  ASSERT_TRUE(files_.RemoveFile(dir_ / "d/inside").ok());
  EXPECT_TRUE(files_.DeleteDirectory(dir_ / "d").ok());
  EXPECT_FALSE(files_.DirectoryExists(dir_ / "d"));
}

TEST_F(FileSystemContract, ExistenceTellsFilesFromDirectories) {
  dir_.Write("f", "");
  dir_.MakeDir("d");
  EXPECT_TRUE(files_.FileExists(dir_ / "f"));
  EXPECT_FALSE(files_.FileExists(dir_ / "d"));
  EXPECT_FALSE(files_.FileExists(dir_ / "none"));
  EXPECT_TRUE(files_.DirectoryExists(dir_ / "d"));
  EXPECT_TRUE(files_.DirectoryExists(dir_ / "d/"));
  EXPECT_FALSE(files_.DirectoryExists(dir_ / "f"));
}

TEST_F(FileSystemContract, AFileHeldByAWriterCanBeNeitherReadNorMovedNorDeleted) {
  dir_.Write("held", "content");
  {
    // The holder is scoped so the file is released at the closing brace, after which reading and
    // renaming work again.
    const HeldOpenFile writer(dir_ / "held", HeldOpenFile::Mode::Writer);
    ASSERT_TRUE(writer.held());
    EXPECT_EQ(files_.ReadWholeFile(dir_ / "held").error().kind, OsErrorKind::SharingViolation);
    EXPECT_FALSE(files_.WriteWholeFile(dir_ / "held", "x").ok());
    EXPECT_TRUE(files_.Rename(dir_ / "held", dir_ / "taken").failed());
    EXPECT_TRUE(files_.RemoveFile(dir_ / "held").failed());
  }
  EXPECT_EQ(files_.ReadWholeFile(dir_ / "held").value(), "content");
  EXPECT_TRUE(files_.Rename(dir_ / "held", dir_ / "taken").ok());
}

TEST_F(FileSystemContract, AFileHeldByAReaderCanBeReadButNotWrittenMovedOrDeleted) {
  dir_.Write("read", "content");
  // The file is held for the rest of the test. A reader allows reading, but the write fails at
  // creation with a sharing violation and leaves the content unchanged.
  const HeldOpenFile reader(dir_ / "read", HeldOpenFile::Mode::Reader);
  ASSERT_TRUE(reader.held());
  EXPECT_EQ(files_.ReadWholeFile(dir_ / "read").value(), "content");
  const Status write = files_.WriteWholeFile(dir_ / "read", "x");
  ASSERT_TRUE(write.failed());
  EXPECT_EQ(write.error().step, OsStep::Create);
  EXPECT_EQ(write.error().kind, OsErrorKind::SharingViolation);
  EXPECT_EQ(dir_.Read("read"), "content");
  EXPECT_TRUE(files_.Rename(dir_ / "read", dir_ / "taken").failed());
  EXPECT_TRUE(files_.RemoveFile(dir_ / "read").failed());
}

TEST_F(FileSystemContract, AtomicReplacementLeavesOnlyTheNewFile) {
  dir_.Write("cc.dat", "old keys");
  ASSERT_TRUE(
      files_.ReplaceFileAtomically(dir_ / "cc.dat", "new keys", FileAccess::OwnerOnly).ok());
  EXPECT_EQ(dir_.Read("cc.dat"), "new keys");
  EXPECT_TRUE(testing::OnlyOwnerCanAccess(dir_ / "cc.dat"));
  ASSERT_TRUE(files_.ReplaceFileAtomically(dir_ / "fresh", "x", FileAccess::Default).ok());
  EXPECT_EQ(dir_.Read("fresh"), "x");
  // Only the two named files are listed, so no temporary file remains from either replacement.
  EXPECT_EQ(Names("*", ScanFilter::PlainFiles), (NameList{"cc.dat", "fresh"}));

  // Into a missing directory: nothing is left behind anywhere.
  EXPECT_FALSE(files_.ReplaceFileAtomically(dir_ / "no/f", "x", FileAccess::Default).ok());
  // Listing directories as well shows that the failed replacement left no directory or file behind
  // either.
  EXPECT_EQ(Names("*", ScanFilter::FilesAndDirectories), (NameList{".", "..", "cc.dat", "fresh"}));
}

TEST_F(FileSystemContract, AReplacementOfAHeldFileIsAllOrNothing) {
  dir_.Write("target", "old");
  {
    const HeldOpenFile writer(dir_ / "target", HeldOpenFile::Mode::Writer);
    ASSERT_TRUE(writer.held());
    // POSIX renames over a held file; Windows refuses. Either way the old content is never
    // half replaced and no temporary file stays behind.
    const Status outcome =
        files_.ReplaceFileAtomically(dir_ / "target", "new", FileAccess::Default);
    // Only a failure at the create step is accepted; a success is judged by the content after the
    // writer lets go.
    if (outcome.failed()) {
      EXPECT_EQ(outcome.error().step, OsStep::Create);
    }
  }
  const std::string content = dir_.Read("target");
  EXPECT_TRUE(content == "old" || content == "new") << content;
  EXPECT_EQ(Names("*", ScanFilter::PlainFiles), (NameList{"target"}));
}

}  // namespace
}  // namespace korvel::platform
