#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>

#include "platform/posix/fd_io.h"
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
  // With a limit: through ScanUpTo, which takes entry types from the listing itself.
  std::vector<std::string> Names(const std::string& mask, ScanFilter filter,
                                 std::optional<std::size_t> limit = std::nullopt) {
    std::vector<std::string> names;
    for (const auto& entry : (limit ? files_.ScanUpTo(dir_.path(), mask, filter, *limit)
                                    : files_.Scan(dir_.path(), mask, filter))
                                 .value())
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
  for (const std::optional<std::size_t> limit : {std::optional<std::size_t>(), {100}}) {
    EXPECT_EQ(Names("*.hlf", ScanFilter::PlainFiles, limit),
              (std::vector<std::string>{"B.HLF", "a.hlf"}));
    EXPECT_EQ(Names("*.*", ScanFilter::FilesAndDirectories, limit),
              (std::vector<std::string>{".", "..", "B.HLF", "a.hlf", "dir.hlf"}));
  }
  // Links, fifos, directories and hidden files do not count towards a limit either.
  EXPECT_EQ(Names("*.hlf", ScanFilter::PlainFiles, 2),
            (std::vector<std::string>{"B.HLF", "a.hlf"}));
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
    const Result<std::string> read = files_.ReadWholeFile(dir_ / "X.rest", 1 << 20);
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
  EXPECT_EQ(files_.ReadWholeFile(dir_ / "settings", 1 << 20).value(), "A=1");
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

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Reads of what a client could have placed: a link to a file only the service may read, a
// link in place of a directory, a fifo that would block the reader.
// What an account that may write into the exchange directory tries on a sealed request, run
// as that account in a child process. Each attempt that succeeds sets its bit.
enum Tamper : int { kOpenToWrite = 1, kRenameOver = 2, kUnlink = 4, kChmod = 8, kMoveAway = 16 };

int TamperAsOtherAccount(const std::string& dir, const std::string& name, uid_t uid) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(255);
    const std::string path = dir + name;
    int done = 0;
    // Appending is the one write a seal's mark would still let through.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW);
    if (fd >= 0) done |= kOpenToWrite;
    const std::string own = dir + "own.tmp";
    const int ownFd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (ownFd >= 0 && ::write(ownFd, "replaced", 8) == 8 &&
        ::rename(own.c_str(), path.c_str()) == 0) {
      done |= kRenameOver;
    }
    if (::chmod(path.c_str(), 0666) == 0) done |= kChmod;
    if (::rename(path.c_str(), (dir + "away").c_str()) == 0) done |= kMoveAway;
    if (::unlink(path.c_str()) == 0) done |= kUnlink;
    ::_exit(done);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

int FileFlags(const std::string& path) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW));
  int flags = 0;
  return fd.valid() && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

bool SetFileFlags(const std::string& path, int flags) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW));
  return fd.valid() && ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

// The sender of a taken request can change neither what it holds nor which file its name
// names: not through a descriptor it opened before, not by writing, renaming over it or
// deleting it, with or without the directory's sticky bit.
TEST_F(PosixFileSystemTest, ASealedRequestIsBeyondItsSendersReach) {
  constexpr uid_t kClient = 65534;
  {
    // Without the seal's mark only the sticky bit keeps others from replacing the file.
    dir_.Write("probe", "");
    if (!SetFileFlags(dir_ / "probe", FileFlags(dir_ / "probe") | FS_APPEND_FL)) {
      GTEST_SKIP() << "this file system cannot mark files append-only";
    }
    ASSERT_TRUE(SetFileFlags(dir_ / "probe", FileFlags(dir_ / "probe") & ~FS_APPEND_FL));
  }
  for (const mode_t dirMode : {mode_t{01777}, mode_t{0777}}) {
    SCOPED_TRACE(dirMode);
    const testing::TempDir exchange;
    ASSERT_EQ(::chmod(exchange.path().c_str(), dirMode), 0);
    exchange.Write("X.hlt", "checked");
    ASSERT_EQ(::chown((exchange / "X.hlt").c_str(), kClient, kClient), 0);
    // Opened by the sender before the take, kept to write later.
    const Fd early(::open((exchange / "X.hlt").c_str(), O_WRONLY));
    ASSERT_TRUE(early.valid());

    ASSERT_EQ(files_.ReadRequest(exchange / "X.hlt", 1 << 20).value_or("?"), "checked");
    ASSERT_EQ(::pwrite(early.get(), "tampered", 8, 0), 8);  // after the check, before the seal
    ASSERT_TRUE(files_.Seal(exchange / "X.hlt", "checked").ok());
    ASSERT_EQ(::write(early.get(), "tampered", 8), 8);
    EXPECT_EQ(TamperAsOtherAccount(exchange.path(), "X.hlt", kClient), 0);
    EXPECT_EQ(exchange.Read("X.hlt"), "checked");

    // The service itself deletes it when the request is done.
    EXPECT_TRUE(files_.RemoveFile(exchange / "X.hlt").ok());
    EXPECT_FALSE(exchange.Exists("X.hlt"));
  }
}

TEST_F(PosixFileSystemTest, ARequestWithASecondNameIsNotRead) {
  dir_.Write("secret", "root only");
  ASSERT_EQ(::link((dir_ / "secret").c_str(), (dir_ / "X.hlt").c_str()), 0);
  EXPECT_TRUE(files_.ReadRequest(dir_ / "X.hlt", 1 << 20).failed());
  ASSERT_EQ(::symlink((dir_ / "secret").c_str(), (dir_ / "Y.hlt").c_str()), 0);
  EXPECT_TRUE(files_.ReadRequest(dir_ / "Y.hlt", 1 << 20).failed());
  EXPECT_EQ(dir_.Read("secret"), "root only");
}

// A request sealed before a crash is still deleted by the next run, also one that an earlier
// version marked immutable rather than append-only.
TEST_F(PosixFileSystemTest, ASealedFileLeftByAnEarlierRunIsDeleted) {
  dir_.Write("X.hlt", "checked");
  {
    PosixFileSystem earlierRun;
    ASSERT_TRUE(earlierRun.Seal(dir_ / "X.hlt", "checked").ok());
  }
  EXPECT_TRUE(files_.RemoveFile(dir_ / "X.hlt").ok());
  EXPECT_FALSE(dir_.Exists("X.hlt"));

  dir_.Write("Y.hlt", "checked");
  ASSERT_EQ(::chmod((dir_ / "Y.hlt").c_str(), 0400), 0);
  if (!SetFileFlags(dir_ / "Y.hlt", FileFlags(dir_ / "Y.hlt") | FS_IMMUTABLE_FL)) {
    GTEST_SKIP() << "this file system cannot mark files immutable";
  }
  EXPECT_TRUE(files_.RemoveFile(dir_ / "Y.hlt").ok());
  EXPECT_FALSE(dir_.Exists("Y.hlt"));
}

// A seal cut short leaves its temporary file under a hidden name; clearing takes exactly those
// files and nothing a client could have put there.
TEST_F(PosixFileSystemTest, ClearingSealRemnantsTakesOnlyTheServicesOwnTemporaries) {
  const auto put = [&](const std::string& name, mode_t mode, uid_t owner) {
    dir_.Write(name, "bytes");
    ASSERT_EQ(::chmod((dir_ / name).c_str(), mode), 0);
    ASSERT_EQ(::chown((dir_ / name).c_str(), owner, owner), 0);
  };
  put(".sealing.0123456789abcdef", 0400, ::geteuid());  // the remnant
  put(".sealing.fedcba9876543210", 0400, 65534);        // a client's file of that name
  put(".sealing.0011223344556677", 0600, ::geteuid());  // not the sealed mode
  put("X.hlt", 0400, ::geteuid());                      // a sealed request: not a remnant
  dir_.MakeDir(".sealing.dir");
  ASSERT_TRUE(files_.ClearSealRemnants(dir_.path()).ok());
  EXPECT_FALSE(dir_.Exists(".sealing.0123456789abcdef"));
  for (const char* kept :
       {".sealing.fedcba9876543210", ".sealing.0011223344556677", "X.hlt", ".sealing.dir"}) {
    EXPECT_TRUE(dir_.Exists(kept)) << kept;
  }
  EXPECT_TRUE(files_.ClearSealRemnants(dir_ / "none").failed());
}

TEST_F(PosixFileSystemTest, ReadsRefuseLinksAndFilesThatAreNotPlain) {
  dir_.Write("secret", "root only");
  dir_.MakeDir("elsewhere");
  dir_.Write("elsewhere/X.hlf", "elsewhere");
  ASSERT_EQ(::symlink((dir_ / "secret").c_str(), (dir_ / "X.hlf").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), (dir_ / "control").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir_ / "fifo.hlf").c_str(), 0600), 0);
  for (const std::string& path : {dir_ / "X.hlf", dir_ / "control/X.hlf", dir_ / "fifo.hlf"}) {
    const Result<std::string> read = files_.ReadWholeFile(path, 1 << 20);
    EXPECT_TRUE(read.failed()) << path;
  }
}

TEST_F(PosixFileSystemTest, WritesAndDeletesNeverGoThroughALinkedDirectory) {
  dir_.MakeDir("elsewhere");
  dir_.Write("elsewhere/X.resp", "victim");
  ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), (dir_ / "control").c_str()), 0);
  EXPECT_TRUE(files_.WriteWholeFile(dir_ / "control/X.resp", "").failed());
  EXPECT_TRUE(files_.CreateNewFile(dir_ / "control/Y.resp", "", FileAccess::OwnerOnly).failed());
  EXPECT_TRUE(files_.RemoveFile(dir_ / "control/X.resp").failed());
  EXPECT_TRUE(files_.Rename(dir_ / "control/X.resp", dir_ / "control/Z.resp").failed());
  EXPECT_EQ(dir_.Read("elsewhere/X.resp"), "victim");
  EXPECT_FALSE(dir_.Exists("elsewhere/Y.resp"));
}

// Directories stay open between calls. One that is moved away and created again, or replaced
// by a link, is found anew once a listing has run, as it does at the start of every pass.
TEST_F(PosixFileSystemTest, AReplacedDirectoryIsFoundAnewAfterTheNextListing) {
  dir_.MakeDir("control");
  dir_.MakeDir("elsewhere");
  ASSERT_TRUE(files_.WriteWholeFile(dir_ / "control/A.resp", "1").ok());

  ASSERT_EQ(::rename((dir_ / "control").c_str(), (dir_ / "moved").c_str()), 0);
  dir_.MakeDir("control");
  ASSERT_TRUE(files_.Scan(dir_.path(), "*", ScanFilter::PlainFiles).ok());
  ASSERT_TRUE(files_.WriteWholeFile(dir_ / "control/B.resp", "2").ok());
  EXPECT_EQ(dir_.Read("control/B.resp"), "2");
  EXPECT_FALSE(dir_.Exists("moved/B.resp"));

  ASSERT_EQ(::rename((dir_ / "control").c_str(), (dir_ / "moved2").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), (dir_ / "control").c_str()), 0);
  ASSERT_TRUE(files_.Scan(dir_.path(), "*", ScanFilter::PlainFiles).ok());
  EXPECT_TRUE(files_.WriteWholeFile(dir_ / "control/C.resp", "3").failed());
  EXPECT_TRUE(files_.RemoveFile(dir_ / "control/B.resp").failed());
  EXPECT_FALSE(dir_.Exists("elsewhere/C.resp"));
  EXPECT_FALSE(dir_.Exists("moved2/C.resp"));
}

// A long-lived process that works in ever new directories keeps only a bounded number open.
TEST_F(PosixFileSystemTest, KeptDirectoriesAreBounded) {
  const auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const auto before = openDescriptors();
  for (int i = 0; i < 300; ++i) {
    const std::string sub = "d" + std::to_string(i);
    dir_.MakeDir(sub);
    ASSERT_TRUE(files_.WriteWholeFile(dir_ / (sub + "/X"), "x").ok());
  }
  EXPECT_LE(openDescriptors() - before, 100);
}

// A file just written may be written again within the same tick of the file clock: its
// version is not settled yet. A link has no version of its own and is never followed.
TEST_F(PosixFileSystemTest, AFreshFileVersionIsNotSettledAndLinksHaveNone) {
  dir_.Write("cc.dat", "keys");
  const Result<FileVersion> fresh = files_.VersionOf(dir_ / "cc.dat");
  ASSERT_TRUE(fresh.ok());
  EXPECT_FALSE(fresh.value().settled);
  ASSERT_EQ(::symlink((dir_ / "cc.dat").c_str(), (dir_ / "link.dat").c_str()), 0);
  EXPECT_TRUE(files_.VersionOf(dir_ / "link.dat").failed());
}

// A copy of a request: never into a file or link someone prepared, readable by the owner only.
TEST_F(PosixFileSystemTest, CreateNewFileIsExclusiveAndTakesTheAskedAccess) {
  dir_.Write("prepared.hlq", "client's");
  ASSERT_EQ(::chmod((dir_ / "prepared.hlq").c_str(), 0666), 0);
  dir_.Write("secret", "root only");
  ASSERT_EQ(::symlink((dir_ / "secret").c_str(), (dir_ / "link.hlq").c_str()), 0);
  for (const std::string name : {"prepared.hlq", "link.hlq"}) {
    const Status created = files_.CreateNewFile(dir_ / name, "request", FileAccess::OwnerOnly);
    ASSERT_TRUE(created.failed()) << name;
    EXPECT_EQ(created.error().kind, OsErrorKind::AlreadyExists) << name;
  }
  EXPECT_EQ(dir_.Read("prepared.hlq"), "client's");
  EXPECT_EQ(dir_.Read("secret"), "root only");

  const ::mode_t oldMask = ::umask(0);  // the modes come from the call, not from a wide umask
  const struct {
    FileAccess access;
    mode_t mode;
  } cases[] = {{FileAccess::OwnerOnly, 0600}, {FileAccess::OwnerAndGroup, 0660}};
  for (const auto& c : cases) {
    const std::string path = dir_ / ("new" + std::to_string(c.mode));
    ASSERT_TRUE(files_.CreateNewFile(path, "request", c.access).ok());
    EXPECT_EQ(ModeOf(path), c.mode);
    EXPECT_EQ(files_.ReadWholeFile(path, 1 << 20).value(), "request");
  }
  ::umask(oldMask);
}

TEST_F(PosixFileSystemTest, WrittenFilesAreNeverReadableByOthers) {
  const ::mode_t oldMask = ::umask(0);
  ASSERT_TRUE(files_.WriteWholeFile(dir_ / "X.rest", "answer").ok());
  EXPECT_EQ(ModeOf(dir_ / "X.rest"), 0660u);
  dir_.Write("old.rest", "");
  ASSERT_EQ(::chmod((dir_ / "old.rest").c_str(), 0666), 0);
  ASSERT_TRUE(files_.WriteWholeFile(dir_ / "old.rest", "answer").ok());
  EXPECT_EQ(ModeOf(dir_ / "old.rest"), 0660u);
  ASSERT_TRUE(
      files_.ReplaceFileAtomically(dir_ / "cc.dat", "keys", FileAccess::OwnerAndGroup).ok());
  EXPECT_EQ(ModeOf(dir_ / "cc.dat"), 0660u);
  ::umask(oldMask);
}

// The cap is checked against the file's size before anything is read: a sparse file of
// 2 GiB that holds nothing on disk is refused without a byte of memory for it.
TEST_F(PosixFileSystemTest, ReadsOverTheCapFailAsTooLarge) {
  dir_.Write("exact", "12345");
  EXPECT_EQ(files_.ReadWholeFile(dir_ / "exact", 5).value(), "12345");
  const Result<std::string> over = files_.ReadWholeFile(dir_ / "exact", 4);
  ASSERT_TRUE(over.failed());
  EXPECT_EQ(over.error().kind, OsErrorKind::TooLarge);
  EXPECT_EQ(over.error().subject, dir_ / "exact");

  const Fd sparse(::open((dir_ / "sparse").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(sparse.valid());
  ASSERT_EQ(::ftruncate(sparse.get(), off_t{2} << 30), 0);
  EXPECT_EQ(files_.ReadWholeFile(dir_ / "sparse", 16 << 20).error().kind, OsErrorKind::TooLarge);
}

}  // namespace
}  // namespace korvel::platform::posix
