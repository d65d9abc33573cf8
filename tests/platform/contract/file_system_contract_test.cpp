// What every FileSystem promises (platform/file_system.h), held against every implementation:
// the native backend, the in-memory file system the unit tests use, and the fault injector
// with nothing armed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "file_system_subjects.h"

namespace korvel::platform::contract {
namespace {

// A cap that no file of these tests comes near.
constexpr std::uint64_t kAnySize = 1 << 20;

using NameList = std::vector<std::string>;
using HoldMode = FileSystemSubject::HoldMode;

// Runs each test once for every implementation in the parameter list. subject_ is made fresh from
// the parameter, at_ puts, reads and holds files on the subject's side, and files_ is the
// FileSystem under test. subject_ is declared first because both references are bound through it;
// in another order they would be bound through an empty pointer.
class FileSystemContract : public ::testing::TestWithParam<FileSystemImplementation> {
 protected:
  // A failed scan is recorded as a test failure and yields no names, so the test goes on. Names
  // are sorted by byte, so "B.HLT" comes before "a.hlt".
  NameList Names(const std::string& mask, ScanFilter filter) {
    const Result<std::vector<DirEntry>> entries = files_.Scan(at_.dir(), mask, filter);
    EXPECT_TRUE(entries.ok()) << mask;
    NameList names;
    for (const DirEntry& entry : entries.value_or({})) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<FileSystemSubject> subject_ = GetParam().make();
  FileSystemSubject& at_ = *subject_;
  FileSystem& files_ = subject_->files();
};

TEST_P(FileSystemContract, ScanMatchesMasksWithoutRegardToCase) {
  // noext has no dot at all, which the "noext.*" case below relies on.
  for (const char* name : {"a.hlt", "B.HLT", "c.hlf", "client.log", "client.log.1",
                           "client.log.1.bak", "client.txt", "other.log", "noext"}) {
    at_.Put(name, "");
  }
  at_.MakeDir("sub.hlt");
  struct Case {
    const char* mask;
    NameList names;
  };
  // "?" stands for exactly one character and "*" for any run, so "*log*" finds log anywhere in a
  // name but leaves out client.txt. sub.hlt matches "*.hlt" yet is left out, being a directory.
  const Case cases[] = {
      {"*.hlt", {"B.HLT", "a.hlt"}},
      {"*.HLT", {"B.HLT", "a.hlt"}},
      {"?.hl?", {"B.HLT", "a.hlt", "c.hlf"}},
      // A trailing ".*" also matches the name without anything after it.
      {"client.log.*", {"client.log", "client.log.1", "client.log.1.bak"}},
      {"noext.*", {"noext"}},
      {"CLIENT.LOG", {"client.log"}},
      {"*log*", {"client.log", "client.log.1", "client.log.1.bak", "other.log"}},
      {"nothing.*", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Names(c.mask, ScanFilter::PlainFiles), c.names) << c.mask;
  }
}

TEST_P(FileSystemContract, ScanFiltersDirectoriesAndListsTheDotEntriesWithThem) {
  at_.Put("f.txt", "");
  at_.MakeDir("d");
  // A file inside d, to show that a scan of the outer directory does not descend into d.
  at_.Put("d/inner.txt", "");
  EXPECT_EQ(Names("*.*", ScanFilter::PlainFiles), (NameList{"f.txt"}));
  EXPECT_EQ(Names("*.*", ScanFilter::FilesAndDirectories), (NameList{".", "..", "d", "f.txt"}));
  // With "*.txt", neither the dot entries nor d are listed: the mask filters them like any other
  // name.
  EXPECT_EQ(Names("*.txt", ScanFilter::FilesAndDirectories), (NameList{"f.txt"}));
  // value_or({}) turns a failed scan into no entries, so this loop checks nothing then; the
  // earlier Names calls would already have reported the failure.
  for (const DirEntry& entry :
       files_.Scan(at_.dir(), "*", ScanFilter::FilesAndDirectories).value_or({})) {
    EXPECT_EQ(entry.isDirectory, entry.name != "f.txt") << entry.name;
  }
  // The subdirectory's own listing, through a path with and without its delimiter.
  const Result<std::vector<DirEntry>> inner = files_.Scan(at_ / "d/", "*", ScanFilter::PlainFiles);
  ASSERT_TRUE(inner.ok());
  // Exactly one entry comes back: the dot entries are left out because only plain files are asked
  // for.
  ASSERT_EQ(inner.value().size(), 1u);
  EXPECT_EQ(inner.value()[0].name, "inner.txt");

  const Result<std::vector<DirEntry>> missing =
      files_.Scan(at_ / "missing/", "*.*", ScanFilter::FilesAndDirectories);
  ASSERT_TRUE(missing.failed());
  // A directory that does not exist is reported as PathNotFound, not FileNotFound.
  EXPECT_EQ(missing.error().kind, OsErrorKind::PathNotFound);
}

TEST_P(FileSystemContract, ScanNeverListsHiddenFiles) {
  at_.Put("shown.hlf", "");
  // PutHidden returns the name the hidden file was put under, which is then read back by that
  // name.
  const std::string hidden = at_.PutHidden("secret.hlf");
  EXPECT_EQ(Names("*.hlf", ScanFilter::PlainFiles), (NameList{"shown.hlf"}));
  EXPECT_EQ(Names("*", ScanFilter::FilesAndDirectories), (NameList{".", "..", "shown.hlf"}));
  // Hidden from listings only: it can still be read by its name.
  EXPECT_TRUE(files_.ReadWholeFile(at_ / hidden, kAnySize).ok());
}

// Unlike Names, this keeps the order the scan gave, which the limited-scan test compares prefix by
// prefix. A failed scan yields no names.
std::vector<std::string> NamesInOrder(const Result<std::vector<DirEntry>>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& entry : entries.value_or({})) names.push_back(entry.name);
  return names;
}

// Only entries the full scan would return count towards the limit, and they come in the
// full scan's order.
TEST_P(FileSystemContract, ALimitedScanListsTheFirstEntriesOfTheFullOne) {
  // Only the five .hlq plain files count. f.hlf fails the mask, while dir.hlq and hidden.hlq below
  // match it but are a directory and a hidden file.
  for (const char* name : {"a.hlq", "B.HLQ", "c.hlq", "d.hlq", "e.hlq", "f.hlf"}) at_.Put(name, "");
  at_.MakeDir("dir.hlq");
  at_.PutHidden("hidden.hlq");
  const NameList all = NamesInOrder(files_.Scan(at_.dir(), "*.hlq", ScanFilter::PlainFiles));
  ASSERT_EQ(all.size(), 5u);
  // Each limit must give the first min(limit, 5) names of the full scan. A limit of 0 gives none,
  // 3 gives the first three, and 9 gives all five without error.
  for (const std::size_t limit : {0u, 1u, 3u, 5u, 9u}) {
    const Result<std::vector<DirEntry>> some =
        files_.ScanUpTo(at_.dir(), "*.hlq", ScanFilter::PlainFiles, limit);
    ASSERT_TRUE(some.ok()) << limit;
    EXPECT_EQ(NamesInOrder(some),
              NameList(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min<std::size_t>(limit, all.size()))))
        << limit;
  }
  // A limit of 100 exceeds every entry here, so the limited scan must equal the full one, dot
  // entries included.
  const Result<std::vector<DirEntry>> withDirs =
      files_.ScanUpTo(at_.dir(), "*", ScanFilter::FilesAndDirectories, 100);
  EXPECT_EQ(NamesInOrder(withDirs),
            NamesInOrder(files_.Scan(at_.dir(), "*", ScanFilter::FilesAndDirectories)));
  for (const DirEntry& entry : withDirs.value_or({})) {
    EXPECT_EQ(entry.isDirectory, entry.name == "." || entry.name == ".." || entry.name == "dir.hlq")
        << entry.name;
  }
  // A directory that cannot be listed fails even when nothing is asked of it.
  const Result<std::vector<DirEntry>> missing =
      files_.ScanUpTo(at_ / "missing/", "*", ScanFilter::PlainFiles, 0);
  ASSERT_TRUE(missing.failed());
  EXPECT_EQ(missing.error().kind, OsErrorKind::PathNotFound);
}

TEST_P(FileSystemContract, ReadsStayWithinTheirCapAndNewFilesAreNeverOldOnes) {
  at_.Put("five", "12345");
  // The cap is inclusive: five bytes under a cap of 5 are read, while a cap of 4 fails with
  // TooLarge rather than returning a shortened file.
  EXPECT_EQ(files_.ReadWholeFile(at_ / "five", 5).value_or("?"), "12345");
  const Result<std::string> over = files_.ReadWholeFile(at_ / "five", 4);
  ASSERT_TRUE(over.failed());
  EXPECT_EQ(over.error().kind, OsErrorKind::TooLarge);
  // ReadFileHead instead returns at most the count asked: 2 gives "12", and 9 gives all five bytes
  // without failing.
  EXPECT_EQ(files_.ReadFileHead(at_ / "five", 2).value_or("?"), "12");
  EXPECT_EQ(files_.ReadFileHead(at_ / "five", 9).value_or("?"), "12345");

  ASSERT_TRUE(files_.CreateNewFile(at_ / "new", "fresh", FileAccess::OwnerOnly).ok());
  EXPECT_EQ(files_.ReadWholeFile(at_ / "new", kAnySize).value_or("?"), "fresh");
  // CreateNewFile on an existing name fails with AlreadyExists and must leave the old content in
  // place.
  const Status again = files_.CreateNewFile(at_ / "five", "other", FileAccess::OwnerOnly);
  ASSERT_TRUE(again.failed());
  EXPECT_EQ(again.error().kind, OsErrorKind::AlreadyExists);
  EXPECT_EQ(files_.ReadWholeFile(at_ / "five", kAnySize).value_or("?"), "12345");
}

TEST_P(FileSystemContract, WholeFilesRoundTripEveryByte) {
  // Ten bytes, given as a length because the text starts with a null character. The CR, LF and
  // 0xFF bytes would show any translation on the way.
  const std::string bytes("\0\r\n\xff text\r", 10);
  ASSERT_TRUE(files_.WriteWholeFile(at_ / "f.bin", bytes).ok());
  EXPECT_EQ(files_.ReadWholeFile(at_ / "f.bin", kAnySize).value_or("?"), bytes);
  // Checked through the subject too, so the bytes are stored as written and not merely readable
  // back through files_.
  EXPECT_EQ(at_.Get("f.bin"), bytes);
  // A second write empties the file first.
  ASSERT_TRUE(files_.WriteWholeFile(at_ / "f.bin", "ab").ok());
  EXPECT_EQ(at_.Get("f.bin"), "ab");
  // An empty write leaves an empty file, not the previous two bytes.
  ASSERT_TRUE(files_.WriteWholeFile(at_ / "f.bin", "").ok());
  EXPECT_EQ(at_.Get("f.bin"), "");
  EXPECT_EQ(files_.ReadWholeFile(at_ / "f.bin", kAnySize).value_or("?"), "");
}

TEST_P(FileSystemContract, FailuresCarryTheirKindAndPath) {
  at_.MakeDir("d");
  at_.Put("f", "x");
  at_.Put("g", "y");
  // Each case pairs a call that must fail with the kind it must report and the path it must name.
  struct Case {
    const char* what;
    Status status;
    OsErrorKind kind;
    std::string subject;
  };
  // Turns a read's Result into a Status, so reads fit the same table as the calls that return a
  // Status directly.
  const auto kindOfRead = [&](const std::string& path) -> Status {
    const Result<std::string> read = files_.ReadWholeFile(path, kAnySize);
    if (read.ok()) return Ok();
    return read.error();
  };
  // The calls run in order as the array is built. The subject is the path that caused the failure:
  // the source when the file to rename is missing, but the destination when its directory is
  // missing or it already exists.
  const Case cases[] = {
      {"read a missing file", kindOfRead(at_ / "missing.txt"), OsErrorKind::FileNotFound,
       at_ / "missing.txt"},
      {"read in a missing directory", kindOfRead(at_ / "a/b.txt"), OsErrorKind::PathNotFound,
       at_ / "a/b.txt"},
      {"rename a missing file", files_.Rename(at_ / "missing", at_ / "new"),
       OsErrorKind::FileNotFound, at_ / "missing"},
      {"rename into a missing directory", files_.Rename(at_ / "f", at_ / "a/f"),
       OsErrorKind::PathNotFound, at_ / "a/f"},
      {"rename onto an existing file", files_.Rename(at_ / "f", at_ / "g"),
       OsErrorKind::AlreadyExists, at_ / "g"},
      {"remove a missing file", files_.RemoveFile(at_ / "missing"), OsErrorKind::FileNotFound,
       at_ / "missing"},
      {"make an existing directory", files_.MakeDirectory(at_ / "d"), OsErrorKind::AlreadyExists,
       at_ / "d"},
      {"make a directory in a missing one", files_.MakeDirectory(at_ / "a/b"),
       OsErrorKind::PathNotFound, at_ / "a/b"},
      {"delete a missing directory", files_.DeleteDirectory(at_ / "missing"),
       OsErrorKind::FileNotFound, at_ / "missing"},
  };
  // ASSERT stops at the first call that unexpectedly succeeded, since there is then no error to
  // inspect.
  for (const Case& c : cases) {
    ASSERT_TRUE(c.status.failed()) << c.what;
    EXPECT_EQ(c.status.error().kind, c.kind) << c.what;
    EXPECT_EQ(c.status.error().subject, c.subject) << c.what;
    EXPECT_FALSE(c.status.error().description.empty()) << c.what;
  }
  // Reading a directory as a file fails too, with its kind left open here.
  EXPECT_TRUE(files_.ReadWholeFile(at_.dir() + "d", kAnySize).failed());  // a directory
  EXPECT_FALSE(files_.DirectoryExists(at_ / "a"));
  // Both refused renames of f left its content in place.
  EXPECT_EQ(at_.Get("f"), "x");
}

TEST_P(FileSystemContract, AWriteTellsWhetherCreatingOrWritingFailed) {
  // A missing directory fails at the create step with PathNotFound, naming the file's path.
  const Status noDir = files_.WriteWholeFile(at_ / "a/b.txt", "x");
  ASSERT_TRUE(noDir.failed());
  EXPECT_EQ(noDir.error().step, OsStep::Create);
  EXPECT_EQ(noDir.error().kind, OsErrorKind::PathNotFound);
  EXPECT_EQ(noDir.error().subject, at_ / "a/b.txt");

  at_.MakeDir("d");
  // A directory in the file's place also fails at creation, and the directory survives.
  const Status onDirectory = files_.WriteWholeFile(at_ / "d", "x");
  ASSERT_TRUE(onDirectory.failed());
  EXPECT_EQ(onDirectory.error().step, OsStep::Create);
  EXPECT_TRUE(at_.Exists("d"));
}

TEST_P(FileSystemContract, RenameNeverReplacesAndMovesDirectoriesWhole) {
  at_.Put("from", "1");
  at_.Put("to", "2");
  // A refused rename touches neither name: both files keep their content.
  EXPECT_TRUE(files_.Rename(at_ / "from", at_ / "to").failed());
  EXPECT_EQ(at_.Get("to"), "2");
  EXPECT_EQ(at_.Get("from"), "1");
  EXPECT_TRUE(files_.Rename(at_ / "from", at_ / "moved").ok());
  EXPECT_EQ(at_.Get("moved"), "1");
  EXPECT_FALSE(at_.Exists("from"));
  EXPECT_TRUE(files_.Rename(at_ / "from", at_ / "again").failed());

  at_.MakeDir("d");
  at_.Put("d/inside", "3");
  // A directory moves with its contents: d/inside is found afterwards as e/inside.
  ASSERT_TRUE(files_.Rename(at_ / "d", at_ / "e").ok());
  EXPECT_EQ(at_.Get("e/inside"), "3");
  EXPECT_FALSE(files_.DirectoryExists(at_ / "d"));
  // Rename does not replace a directory either, and the file stays where it was.
  EXPECT_TRUE(files_.Rename(at_ / "moved", at_ / "e").failed());  // onto a directory
  EXPECT_EQ(at_.Get("moved"), "1");
}

TEST_P(FileSystemContract, RemoveTakesPlainFilesAndDeleteDirectoryEmptyOnes) {
  at_.Put("f", "");
  at_.MakeDir("d");
  // RemoveFile refuses a directory and leaves it in place. A second removal of f fails, since f is
  // gone.
  EXPECT_TRUE(files_.RemoveFile(at_ / "d").failed());
  EXPECT_TRUE(files_.DirectoryExists(at_ / "d"));
  EXPECT_TRUE(files_.RemoveFile(at_ / "f").ok());
  EXPECT_FALSE(at_.Exists("f"));
  EXPECT_TRUE(files_.RemoveFile(at_ / "f").failed());

  at_.Put("d/inside", "");
  // DeleteDirectory refuses a directory that still holds a file, and the file survives; once the
  // file is gone, it succeeds.
  EXPECT_TRUE(files_.DeleteDirectory(at_ / "d").failed());
  EXPECT_TRUE(at_.Exists("d/inside"));
  ASSERT_TRUE(files_.RemoveFile(at_ / "d/inside").ok());
  EXPECT_TRUE(files_.DeleteDirectory(at_ / "d").ok());
  EXPECT_FALSE(files_.DirectoryExists(at_ / "d"));

  at_.Put("plain", "");
  // DeleteDirectory refuses a plain file and leaves it where it is.
  EXPECT_TRUE(files_.DeleteDirectory(at_ / "plain").failed());
  EXPECT_TRUE(at_.Exists("plain"));
}

TEST_P(FileSystemContract, MakeDirectoryCreatesOneLevel) {
  ASSERT_TRUE(files_.MakeDirectory(at_ / "one").ok());
  EXPECT_TRUE(files_.DirectoryExists(at_ / "one"));
  // This works because one already exists; only the last level is created.
  ASSERT_TRUE(files_.MakeDirectory(at_ / "one/two/").ok());  // a trailing delimiter is fine
  EXPECT_TRUE(files_.DirectoryExists(at_ / "one/two"));
  EXPECT_TRUE(files_.WriteWholeFile(at_ / "one/two/f", "x").ok());
  at_.Put("file", "");
  // A plain file holding the name counts as AlreadyExists, just as an existing directory does.
  EXPECT_EQ(files_.MakeDirectory(at_ / "file").error().kind, OsErrorKind::AlreadyExists);
}

TEST_P(FileSystemContract, ExistenceTellsFilesFromDirectories) {
  at_.Put("f", "");
  at_.MakeDir("d");
  EXPECT_TRUE(files_.FileExists(at_ / "f"));
  EXPECT_FALSE(files_.FileExists(at_ / "d"));
  EXPECT_FALSE(files_.FileExists(at_ / "none"));
  // A path through a missing directory is simply not a file, with no error.
  EXPECT_FALSE(files_.FileExists(at_ / "none/f"));
  EXPECT_TRUE(files_.DirectoryExists(at_ / "d"));
  EXPECT_TRUE(files_.DirectoryExists(at_ / "d/"));
  EXPECT_TRUE(files_.DirectoryExists(at_.dir()));
  EXPECT_FALSE(files_.DirectoryExists(at_ / "f"));
  EXPECT_FALSE(files_.DirectoryExists(at_ / "none"));
}

TEST_P(FileSystemContract, ASealedFileKeepsWhatWasCheckedUntilItIsDeleted) {
  at_.Put("big.hlt", "12345");
  // ReadRequest applies its cap as ReadWholeFile does: five bytes over a cap of 4 give TooLarge,
  // and big.hlt is never sealed.
  EXPECT_EQ(files_.ReadRequest(at_ / "big.hlt", 4).error().kind, OsErrorKind::TooLarge);
  at_.Put("req.hlt", "checked");
  {
    // While a writer holds the file, ReadRequest reports a sharing violation instead of reading
    // content that may be changing.
    const auto writer = at_.HoldOpen("req.hlt", HoldMode::Writer);
    EXPECT_EQ(files_.ReadRequest(at_ / "req.hlt", kAnySize).error().kind,
              OsErrorKind::SharingViolation);
  }
  // Once the writer is gone the content is read, and Seal is given exactly that content.
  ASSERT_EQ(files_.ReadRequest(at_ / "req.hlt", kAnySize).value_or("?"), "checked");
  ASSERT_TRUE(files_.Seal(at_ / "req.hlt", "checked").ok());

  // Sealed, it is read as it was checked and can be neither rewritten nor moved away; a file
  // refused for its size was not sealed.
  EXPECT_EQ(at_.Get("req.hlt"), "checked");
  EXPECT_TRUE(files_.WriteWholeFile(at_ / "req.hlt", "changed").failed());
  EXPECT_TRUE(files_.Rename(at_ / "req.hlt", at_ / "moved.hlt").failed());
  EXPECT_EQ(at_.Get("req.hlt"), "checked");
  // big.hlt, refused for its size and never sealed, still moves freely.
  EXPECT_TRUE(files_.Rename(at_ / "big.hlt", at_ / "other.hlt").ok());
  // The sealed file is still listed as a plain file, next to the renamed one.
  EXPECT_EQ(Names("*", ScanFilter::PlainFiles), (NameList{"other.hlt", "req.hlt"}));

  // Deleting releases it, and a new file of the name is an ordinary one.
  ASSERT_TRUE(files_.RemoveFile(at_ / "req.hlt").ok());
  EXPECT_FALSE(at_.Exists("req.hlt"));
  // A new file of the same name can be written and renamed, so the seal did not outlive the
  // delete.
  ASSERT_TRUE(files_.WriteWholeFile(at_ / "req.hlt", "next").ok());
  EXPECT_TRUE(files_.Rename(at_ / "req.hlt", at_ / "moved.hlt").ok());
}

// The sender changes its request between the read and the seal: the seal is refused, or the
// sealed file holds what was checked. Never does the change get through.
TEST_P(FileSystemContract, ASealNeverKeepsAChangeMadeAfterTheRead) {
  at_.Put("req.hlt", "checked");
  // The file is read, then replaced, before Seal is called with the content read first.
  ASSERT_EQ(files_.ReadRequest(at_ / "req.hlt", kAnySize).value_or("?"), "checked");
  at_.Put("req.hlt", "changed after the check");
  const Status sealed = files_.Seal(at_ / "req.hlt", "checked");
  // If the seal succeeds, the file must hold the checked content and refuse writes. If it fails,
  // the file must stay an ordinary, writable one.
  if (sealed.ok()) {
    EXPECT_EQ(at_.Get("req.hlt"), "checked");
    EXPECT_TRUE(files_.WriteWholeFile(at_ / "req.hlt", "changed").failed());
  } else {
    EXPECT_TRUE(files_.WriteWholeFile(at_ / "req.hlt", "not sealed").ok());
  }
  // Either way the file can be removed, which also releases a seal if one was made.
  EXPECT_TRUE(files_.RemoveFile(at_ / "req.hlt").ok());
}

// A version stays while the file does, and changes with a write or another file put in its
// place; only plain files have one.
TEST_P(FileSystemContract, AFileVersionChangesWithTheFileAndOnlyWithIt) {
  at_.Put("cc.dat", "keys");
  // The version is taken before the read, so the comparison after it shows that reading does not
  // change the version.
  const Result<FileVersion> first = files_.VersionOf(at_ / "cc.dat");
  ASSERT_TRUE(first.ok());
  ASSERT_EQ(files_.ReadWholeFile(at_ / "cc.dat", kAnySize).value_or("?"), "keys");
  EXPECT_EQ(files_.VersionOf(at_ / "cc.dat").value(), first.value());

  // A write changes the version even though the path stays the same.
  ASSERT_TRUE(files_.WriteWholeFile(at_ / "cc.dat", "other keys").ok());
  const Result<FileVersion> written = files_.VersionOf(at_ / "cc.dat");
  ASSERT_TRUE(written.ok());
  EXPECT_NE(written.value(), first.value());

  // A replacement puts another file in the name's place, so its version differs from the written
  // one too.
  ASSERT_TRUE(files_.ReplaceFileAtomically(at_ / "cc.dat", "replaced", FileAccess::OwnerOnly).ok());
  EXPECT_NE(files_.VersionOf(at_ / "cc.dat").value(), written.value());

  at_.MakeDir("d");
  // A directory has no version, and a missing name reports FileNotFound.
  EXPECT_TRUE(files_.VersionOf(at_ / "d").failed());
  EXPECT_EQ(files_.VersionOf(at_ / "none").error().kind, OsErrorKind::FileNotFound);
}

TEST_P(FileSystemContract, AFileHeldByAWriterCanBeNeitherReadNorWrittenMovedOrDeleted) {
  at_.Put("held", "content");
  {
    // Held only within this scope; after the closing brace, the read and rename succeed and the
    // content is intact.
    const auto writer = at_.HoldOpen("held", HoldMode::Writer);
    EXPECT_EQ(files_.ReadWholeFile(at_ / "held", kAnySize).error().kind, OsErrorKind::SharingViolation);
    const Status write = files_.WriteWholeFile(at_ / "held", "x");
    ASSERT_TRUE(write.failed());
    // The write fails at the create step, before any byte is written.
    EXPECT_EQ(write.error().step, OsStep::Create);
    EXPECT_TRUE(files_.Rename(at_ / "held", at_ / "taken").failed());
    EXPECT_TRUE(files_.RemoveFile(at_ / "held").failed());
    EXPECT_TRUE(files_.FileExists(at_ / "held"));  // questions are still answered
  }
  EXPECT_EQ(files_.ReadWholeFile(at_ / "held", kAnySize).value_or("?"), "content");
  EXPECT_TRUE(files_.Rename(at_ / "held", at_ / "taken").ok());
  EXPECT_EQ(at_.Get("taken"), "content");
}

TEST_P(FileSystemContract, AFileHeldByAReaderCanBeReadButNotWrittenMovedOrDeleted) {
  at_.Put("read", "content");
  // Held to the end of the test. Reading is allowed alongside it, but writing, renaming and
  // removing are not.
  const auto reader = at_.HoldOpen("read", HoldMode::Reader);
  EXPECT_EQ(files_.ReadWholeFile(at_ / "read", kAnySize).value_or("?"), "content");
  const Status write = files_.WriteWholeFile(at_ / "read", "x");
  ASSERT_TRUE(write.failed());
  EXPECT_EQ(write.error().step, OsStep::Create);
  // A sharing violation is reported, and the content is unchanged, so the refused write truncated
  // nothing.
  EXPECT_EQ(write.error().kind, OsErrorKind::SharingViolation);
  EXPECT_EQ(at_.Get("read"), "content");
  EXPECT_TRUE(files_.Rename(at_ / "read", at_ / "taken").failed());
  EXPECT_TRUE(files_.RemoveFile(at_ / "read").failed());
  EXPECT_TRUE(at_.Exists("read"));
}

TEST_P(FileSystemContract, AtomicReplacementLeavesOnlyTheNewFile) {
  at_.Put("cc.dat", "old keys");
  ASSERT_TRUE(files_.ReplaceFileAtomically(at_ / "cc.dat", "new keys", FileAccess::OwnerOnly).ok());
  EXPECT_EQ(at_.Get("cc.dat"), "new keys");
  // OwnerOnly must leave the file accessible to its owner alone.
  EXPECT_TRUE(at_.OnlyOwnerCanAccess("cc.dat"));
  ASSERT_TRUE(files_.ReplaceFileAtomically(at_ / "fresh", "x", FileAccess::Default).ok());
  EXPECT_EQ(at_.Get("fresh"), "x");
  // Only the two named files are listed, so neither replacement left a temporary file.
  EXPECT_EQ(Names("*", ScanFilter::PlainFiles), (NameList{"cc.dat", "fresh"}));

  // Into a missing directory: nothing is left behind anywhere.
  const Status missing = files_.ReplaceFileAtomically(at_ / "no/f", "x", FileAccess::Default);
  ASSERT_TRUE(missing.failed());
  // The failure is reported at the create step, and the listing with directories shows nothing
  // new.
  EXPECT_EQ(missing.error().step, OsStep::Create);
  EXPECT_EQ(Names("*", ScanFilter::FilesAndDirectories), (NameList{".", "..", "cc.dat", "fresh"}));
}

TEST_P(FileSystemContract, AReplacementOfAHeldFileIsAllOrNothing) {
  at_.Put("target", "old");
  {
    const auto writer = at_.HoldOpen("target", HoldMode::Writer);
    // POSIX renames over a held file; Windows refuses. Either way the old content is never
    // half replaced and no temporary file stays behind.
    const Status outcome = files_.ReplaceFileAtomically(at_ / "target", "new", FileAccess::Default);
    // Only a failure at the create step is accepted; a success shows in the content after the
    // writer lets go.
    if (outcome.failed()) {
      EXPECT_EQ(outcome.error().step, OsStep::Create);
    }
  }
  const std::string content = at_.Get("target");
  EXPECT_TRUE(content == "old" || content == "new") << content;
  // No temporary file is left beside the target, whichever way the replacement went.
  EXPECT_EQ(Names("*", ScanFilter::PlainFiles), (NameList{"target"}));
}

// ByImplementationName names each instance after its implementation, so a failure shows which one
// broke the promise.
INSTANTIATE_TEST_SUITE_P(Every, FileSystemContract,
                         ::testing::Values(NativeFiles(), MemoryFiles(),
                                           FaultInjectorWithoutFaults()),
                         ByImplementationName());

}  // namespace
}  // namespace korvel::platform::contract
