#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/errno_error.h"
#include "platform/posix/fd_io.h"
#include "platform/posix/wildcard.h"

namespace korvel::platform::posix {
namespace {

// Closes a descriptor when it goes out of scope; closing also drops its flock.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string WithoutTrailingSlashes(const std::string& path) {
  std::string result = path;
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

// Opens path without following a final symbolic link and without blocking on a fifo, only
// to test the locks others hold on it. An invalid Fd means the lock cannot be tested.
Fd OpenForLockTest(const std::string& path) {
  return Fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// True when another open description holds any lock on the file.
bool LockedByOthers(const Fd& fd) {
  if (!fd.valid()) return false;
  return ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace

std::vector<DirEntry> PosixFileSystem::Scan(const std::string& dir, const std::string& mask,
                                            ScanFilter filter) {
  std::vector<DirEntry> entries;
  const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return entries;
  DIR* stream = ::fdopendir(dirFd);
  if (stream == nullptr) {
    ::close(dirFd);
    return entries;
  }
  const bool withDirectories = filter == ScanFilter::FilesAndDirectories;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    const bool dotEntry = name == "." || name == "..";
    if (dotEntry) {
      if (withDirectories && WildcardMatch(mask, name))
        entries.push_back({std::string(name), true});
      continue;
    }
    if (name.front() == '.' || !WildcardMatch(mask, name)) continue;  // hidden
    struct stat info {};
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode)) {
      entries.push_back({std::string(name), false});
    } else if (S_ISDIR(info.st_mode) && withDirectories) {
      entries.push_back({std::string(name), true});
    }
    // Anything else (links, fifos, sockets, devices) counts as a system file.
  }
  ::closedir(stream);
  return entries;
}

ReadOutcome PosixFileSystem::ReadWholeFile(const std::string& path) {
  ReadOutcome outcome;
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    outcome.error = ErrnoError(errno);
    return outcome;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    outcome.error = ErrnoError(errno);
    return outcome;
  }
  if (!S_ISREG(info.st_mode)) {
    outcome.error = ErrnoError(S_ISDIR(info.st_mode) ? EISDIR : EACCES);
    return outcome;
  }
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
    outcome.error = ErrnoError(errno);
    return outcome;
  }
  // The size the file has now that writers are kept out.
  if (::fstat(fd.get(), &info) != 0) {
    outcome.error = ErrnoError(errno);
    return outcome;
  }
  outcome.bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < outcome.bytes.size()) {
    const ssize_t n = ::read(fd.get(), outcome.bytes.data() + done, outcome.bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      outcome.error = ErrnoError(errno);
      outcome.bytes.clear();
      return outcome;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  outcome.bytes.resize(done);
  return outcome;
}

WriteOutcome PosixFileSystem::WriteWholeFile(const std::string& path, std::string_view bytes) {
  WriteOutcome outcome;
  // No O_TRUNC: the file is emptied only once the exclusive lock is ours. No following of a
  // final symbolic link: the service never writes through one.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
               0666));
  if (!fd.valid()) {
    outcome.stage = WriteOutcome::Stage::Create;
    outcome.error = ErrnoError(errno == ELOOP ? EACCES : errno);
    return outcome;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    outcome.stage = WriteOutcome::Stage::Create;
    outcome.error = ErrnoError(EACCES);
    return outcome;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd.get(), 0) != 0) {
    outcome.stage = WriteOutcome::Stage::Create;
    outcome.error = ErrnoError(errno);
    return outcome;
  }
  if (OsError error = WriteAll(fd.get(), bytes)) {
    outcome.stage = WriteOutcome::Stage::Write;
    outcome.error = error;
  }
  return outcome;
}

WriteOutcome PosixFileSystem::ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                                    FileAccess access) {
  WriteOutcome outcome;
  std::string temp = path + ".XXXXXX";
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));  // created with mode 0600
  if (!fd.valid()) {
    outcome.stage = WriteOutcome::Stage::Create;
    outcome.error = ErrnoError(errno);
    return outcome;
  }
  // A replaced file keeps its owner and mode unless the caller asks for owner-only access.
  struct stat old {};
  if (access == FileAccess::OwnerOnly) {
    // mkostemp already gave 0600.
  } else if (::stat(path.c_str(), &old) == 0) {
    if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
      // Not fatal: the file is then owned by the service's account.
    }
    ::fchmod(fd.get(), old.st_mode & 07777);
  } else {
    ::fchmod(fd.get(), 0644);
  }
  OsError error = WriteAll(fd.get(), bytes);
  if (!error && ::fsync(fd.get()) != 0) error = ErrnoError(errno);
  if (!error && ::close(fd.release()) != 0) error = ErrnoError(errno);
  if (!error && ::rename(temp.c_str(), path.c_str()) != 0) {
    outcome.stage = WriteOutcome::Stage::Create;
    outcome.error = ErrnoError(errno);
    ::unlink(temp.c_str());
    return outcome;
  }
  if (error) {
    outcome.stage = WriteOutcome::Stage::Write;
    outcome.error = error;
    ::unlink(temp.c_str());
  }
  return outcome;
}

bool PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  const Fd lock = OpenForLockTest(from);
  if (LockedByOthers(lock)) return false;
  // The test took the lock itself: drop it before the file takes its new name, or whoever
  // acts on that name at once (the service on a child's answer) finds it locked and must
  // wait for a close that no directory notification reports.
  if (lock.valid()) ::flock(lock.get(), LOCK_UN);
  return RenameNoReplace(from, to) == 0;
}

bool PosixFileSystem::DeleteFile(const std::string& path) {
  const Fd lock = OpenForLockTest(path);
  if (LockedByOthers(lock)) return false;
  return ::unlink(path.c_str()) == 0;
}

OsError PosixFileSystem::CreateDirectory(const std::string& path) {
  if (::mkdir(WithoutTrailingSlashes(path).c_str(), 0777) == 0) return {};
  const int err = errno;
  OsError error = ErrnoError(err);
  if (err == ENOENT) error.kind = OsErrorKind::PathNotFound;  // the parent is missing
  return error;
}

bool PosixFileSystem::RemoveDirectory(const std::string& path) {
  return ::rmdir(WithoutTrailingSlashes(path).c_str()) == 0;
}

bool PosixFileSystem::FileExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PosixFileSystem::DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace korvel::platform::posix
