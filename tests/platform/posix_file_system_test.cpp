#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/wildcard.h"
#include "support/temp_dir.h"

namespace korvel::platform::posix {
namespace {

TEST(WildcardTest, WindowsStyleMatching) {
  struct Case {
    std::string_view mask;
    std::string_view name;
    bool matches;
  };
  const Case cases[] = {
      {"*.hlf", "X.hlf", true},
      {"*.hlf", "x.HLF", true},
      {"*.hlf", "X.hlfx", false},
      {"*.hlf", "X.hlq", false},
      {"*.hlf", ".hlf", true},
      {"client.log.*", "client.log", true},
      {"client.log.*", "client.log.1", true},
      {"client.log.*", "client.log.1.bak", true},
      {"client.log.*", "CLIENT.LOG.2", true},
      {"client.log.*", "client.logx", false},
      {"client.log.*", "client.txt", false},
      {"client.log.*", "other.log", false},
      {"*.*", "anything", true},
      {"*.*", "a.b", true},
      {"*.*", ".", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*", "", true},
      {"*.rest", "x.rest1", false},
      {"*.rest1", "x.rest1", true},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.mask, c.name), c.matches) << c.mask << " vs " << c.name;
  }
}

class PosixFileSystemTest : public ::testing::Test {
 protected:
  std::vector<std::string> Names(const std::string& mask, ScanFilter filter) {
    std::vector<std::string> names;
    for (const auto& entry : files_.Scan(dir_.path(), mask, filter).value())
      names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir dir_;
  PosixFileSystem files_;
};

TEST_F(PosixFileSystemTest, ScanReturnsPlainFilesOnly) {
  dir_.Write("a.hlf", "");
  dir_.Write("B.HLF", "");
  dir_.Write(".hidden.hlf", "");
  dir_.MakeDir("dir.hlf");
  ASSERT_EQ(::symlink((dir_ / "a.hlf").c_str(), (dir_ / "link.hlf").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir_ / "fifo.hlf").c_str(), 0600), 0);
  EXPECT_EQ(Names("*.hlf", ScanFilter::PlainFiles), (std::vector<std::string>{"B.HLF", "a.hlf"}));
  EXPECT_EQ(Names("*.*", ScanFilter::FilesAndDirectories),
            (std::vector<std::string>{".", "..", "B.HLF", "a.hlf", "dir.hlf"}));
  EXPECT_TRUE(files_.Scan(dir_ / "missing/", "*", ScanFilter::PlainFiles).failed());
}

TEST_F(PosixFileSystemTest, RenameNeverReplacesAnExistingFile) {
  dir_.Write("from", "new");
  dir_.Write("to", "old");
  EXPECT_TRUE(files_.Rename(dir_ / "from", dir_ / "to").failed());
  EXPECT_EQ(dir_.Read("to"), "old");
  EXPECT_EQ(dir_.Read("from"), "new");
  EXPECT_TRUE(files_.Rename(dir_ / "from", dir_ / "fresh").ok());
  EXPECT_EQ(dir_.Read("fresh"), "new");
  EXPECT_FALSE(dir_.Exists("from"));
  EXPECT_TRUE(files_.Rename(dir_ / "missing", dir_ / "other").failed());
}

// A second process holds the file locked for writing, as a child writing its answer does.
class LockHolder {
 public:
  LockHolder(const std::string& path, int operation) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(release[1]);
      const int fd = ::open(path.c_str(), O_RDWR);
      ::flock(fd, operation);
      char c = 1;
      (void)!::write(ready[1], &c, 1);
      (void)!::read(release[0], &c, 1);
      ::_exit(0);
    }
    char c;
    (void)!::read(ready[0], &c, 1);
    release_ = release[1];
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(release[0]);
  }
  ~LockHolder() {
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

TEST_F(PosixFileSystemTest, AFileLockedByAnotherProcessCannotBeReadRenamedOrDeleted) {
  dir_.Write("X.rest", "half written");
  {
    LockHolder holder(dir_ / "X.rest", LOCK_EX);
    const Result<std::string> read = files_.ReadWholeFile(dir_ / "X.rest");
    ASSERT_TRUE(read.failed());
    EXPECT_EQ(read.error().kind, OsErrorKind::SharingViolation);
    EXPECT_TRUE(files_.Rename(dir_ / "X.rest", dir_ / "X.rest1").failed());
    EXPECT_TRUE(files_.RemoveFile(dir_ / "X.rest").failed());
    EXPECT_FALSE(files_.WriteWholeFile(dir_ / "X.rest", "other").ok());
  }
  EXPECT_EQ(dir_.Read("X.rest"), "half written");
  EXPECT_TRUE(files_.Rename(dir_ / "X.rest", dir_ / "X.rest1").ok());
}

TEST_F(PosixFileSystemTest, AReaderKeepsWritersOutButNotOtherReaders) {
  dir_.Write("settings", "A=1");
  LockHolder holder(dir_ / "settings", LOCK_SH);
  EXPECT_EQ(files_.ReadWholeFile(dir_ / "settings").value(), "A=1");
  const Status write = files_.WriteWholeFile(dir_ / "settings", "B=2");
  ASSERT_TRUE(write.failed());
  EXPECT_EQ(write.error().step, OsStep::Create);
  EXPECT_EQ(write.error().kind, OsErrorKind::SharingViolation);
}

TEST_F(PosixFileSystemTest, DirectoriesAreCreatedOneLevelAtATime) {
  EXPECT_FALSE(files_.MakeDirectory(dir_ / "one/").failed());
  EXPECT_TRUE(files_.DirectoryExists(dir_ / "one/"));
  EXPECT_EQ(files_.MakeDirectory(dir_ / "x/y/").error().kind, OsErrorKind::PathNotFound);
  EXPECT_EQ(files_.MakeDirectory(dir_ / "one").error().kind, OsErrorKind::AlreadyExists);
  EXPECT_TRUE(files_.DeleteDirectory(dir_ / "one/").ok());
  EXPECT_FALSE(files_.DirectoryExists(dir_ / "one"));
}

TEST_F(PosixFileSystemTest, DeleteAndExistsConcernPlainFilesOnly) {
  dir_.MakeDir("d");
  dir_.Write("f", "");
  EXPECT_TRUE(files_.RemoveFile(dir_ / "d").failed());
  EXPECT_FALSE(files_.FileExists(dir_ / "d"));
  EXPECT_TRUE(files_.FileExists(dir_ / "f"));
  EXPECT_TRUE(files_.RemoveFile(dir_ / "f").ok());
  EXPECT_FALSE(files_.FileExists(dir_ / "f"));
}

TEST_F(PosixFileSystemTest, AtomicReplacementKeepsModeOrRestrictsIt) {
  dir_.Write("env", "A=1\n");
  ASSERT_EQ(::chmod((dir_ / "env").c_str(), 0644), 0);
  ASSERT_TRUE(files_.ReplaceFileAtomically(dir_ / "env", "A=2\n", FileAccess::Default).ok());
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "env").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(dir_.Read("env"), "A=2\n");

  ASSERT_TRUE(files_.ReplaceFileAtomically(dir_ / "keys", "secret", FileAccess::OwnerOnly).ok());
  ASSERT_EQ(::stat((dir_ / "keys").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& e : files_.Scan(dir_.path(), "*", ScanFilter::PlainFiles).value())
    names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"env", "keys"}));
}

}  // namespace
}  // namespace korvel::platform::posix
