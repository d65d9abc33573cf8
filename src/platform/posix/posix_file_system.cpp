#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "platform/posix/directory_handles.h"
#include "platform/posix/errno_error.h"
#include "platform/posix/fd_io.h"
#include "platform/posix/sealed_file.h"
#include "platform/posix/wildcard.h"

namespace korvel::platform::posix {
namespace {

// A path split into the directory that holds the entry and the entry's own name. Every
// operation works relative to the directory, which was opened without following a symbolic
// link in its place: a link that someone put at the name of an exchange or control directory
// is refused rather than followed to another directory.
struct Located {
  std::shared_ptr<const Fd> handle;
  std::string leaf;
  int dir() const { return handle->get(); }
};

Result<Located> Locate(DirectoryHandles& handles, const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
  std::string leaf = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") return ErrnoError(EINVAL, path);
  Result<std::shared_ptr<const Fd>> handle = handles.Open(dir, path);
  if (handle.failed()) return handle.error();
  return Located{std::move(handle).value(), std::move(leaf)};
}

OsError WithStep(OsError error, OsStep step) {
  error.step = step;
  return error;
}

mode_t ModeFor(FileAccess access) {
  switch (access) {
    case FileAccess::OwnerOnly:
      return 0600;
    case FileAccess::OwnerAndGroup:
      return 0660;
    case FileAccess::Default:
      break;
  }
  return 0644;
}

// The failure a rename or deletion of the entry ends with before it is tried: another open
// description holds a lock on it (SharingViolation), or it is absent. The entry is opened only
// to test the lock: never through a final symbolic link, never blocking on a fifo. Absent is
// certain only from ENOENT; any other failure to open it (a link, no permission) leaves the
// decision to the operation itself.
std::optional<OsError> LockRefusal(const Located& at, const std::string& path) {
  const Fd fd(::openat(at.dir(), at.leaf.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return ErrnoError(ENOENT, path);
    return std::nullopt;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    return SharingViolation(path);
  }
  return std::nullopt;
}

}  // namespace

Result<std::vector<DirEntry>> PosixFileSystem::Scan(const std::string& dir, const std::string& mask,
                                                    ScanFilter filter) {
  return ScanUpTo(dir, mask, filter, std::numeric_limits<std::size_t>::max());
}

namespace {

// What a read does with a file of more than its cap.
enum class OverCap { Refuse, TakeHead };

// A plain file opened for reading, never through a symbolic link (a client could point one at
// a file only the service may read), with writers kept out by a shared lock.
struct OpenedFile {
  Located at;
  Fd fd;
  struct stat info {};
};

Result<OpenedFile> OpenPlainFile(DirectoryHandles& handles, const std::string& path) {
  Result<Located> at = Locate(handles, path);
  if (at.failed()) return at.error();
  OpenedFile file{std::move(at).value(), Fd(), {}};
  file.fd = Fd(::openat(file.at.dir(), file.at.leaf.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.fd.valid()) return ErrnoError(errno, path);
  if (::flock(file.fd.get(), LOCK_SH | LOCK_NB) != 0) return ErrnoError(errno, path);
  // The size the file has now that writers are kept out. Nothing beyond it is read, so a
  // file that grows meanwhile cannot take more memory than the cap allows.
  if (::fstat(file.fd.get(), &file.info) != 0) return ErrnoError(errno, path);
  if (!S_ISREG(file.info.st_mode)) {
    return ErrnoError(S_ISDIR(file.info.st_mode) ? EISDIR : EACCES, path);
  }
  return file;
}

Result<std::string> ReadOpenedFile(const OpenedFile& file, const std::string& path,
                                   std::uint64_t maxBytes, OverCap overCap) {
  std::uint64_t size = static_cast<std::uint64_t>(file.info.st_size);
  if (size > maxBytes) {
    if (overCap == OverCap::Refuse) return ErrnoError(EFBIG, path);
    size = maxBytes;
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(file.fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoError(errno, path);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

Result<std::string> ReadPlainFile(DirectoryHandles& handles, const std::string& path,
                                  std::uint64_t maxBytes, OverCap overCap) {
  Result<OpenedFile> file = OpenPlainFile(handles, path);
  if (file.failed()) return file.error();
  return ReadOpenedFile(file.value(), path, maxBytes, overCap);
}

}  // namespace

Result<std::string> PosixFileSystem::ReadWholeFile(const std::string& path,
                                                   std::uint64_t maxBytes) {
  return ReadPlainFile(directories_, path, maxBytes, OverCap::Refuse);
}

Result<std::string> PosixFileSystem::ReadRequest(const std::string& path, std::uint64_t maxBytes) {
  Result<OpenedFile> file = OpenPlainFile(directories_, path);
  if (file.failed()) return file.error();
  if (file.value().info.st_nlink != 1) return ErrnoError(EMLINK, path);
  return ReadOpenedFile(file.value(), path, maxBytes, OverCap::Refuse);
}

Status PosixFileSystem::Seal(const std::string& path, std::string_view checked) {
  Result<Located> at = Locate(directories_, path);
  if (at.failed()) return at.error();
  return SealAs(at.value().dir(), at.value().leaf, checked, path);
}

Status PosixFileSystem::ClearSealRemnants(const std::string& dir) {
  const Result<Fd> fd = OpenDirectoryAfresh(dir, dir);
  if (fd.failed()) return fd.error();
  const int dirFd = fd.value().get();
  return ForEachEntry(dirFd, dir, [&](const dirent64& entry) {
    if (IsSealRemnant(dirFd, entry.d_name)) ::unlinkat(dirFd, entry.d_name, 0);
    return true;
  });
}

Result<FileVersion> PosixFileSystem::VersionOf(const std::string& path) {
  Result<Located> at = Locate(directories_, path);
  if (at.failed()) return at.error();
  struct stat info {};
  if (::fstatat(at.value().dir(), at.value().leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return ErrnoError(errno, path);
  }
  if (!S_ISREG(info.st_mode)) return ErrnoError(S_ISDIR(info.st_mode) ? EISDIR : EACCES, path);
  const auto nanoseconds = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  };
  // The change time moves with every write, rename and change of mode, and nobody can set it
  // back, but only by the kernel's clock tick.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const bool settled = nanoseconds(now) - nanoseconds(info.st_ctim) > 1000000000;
  return FileVersion{static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size),
                     nanoseconds(info.st_mtim),
                     nanoseconds(info.st_ctim),
                     settled};
}

Result<std::string> PosixFileSystem::ReadFileHead(const std::string& path, std::uint64_t maxBytes) {
  return ReadPlainFile(directories_, path, maxBytes, OverCap::TakeHead);
}

Status PosixFileSystem::WriteWholeFile(const std::string& path, std::string_view bytes) {
  Result<Located> at = Locate(directories_, path);
  if (at.failed()) return WithStep(at.error(), OsStep::Create);
  // No O_TRUNC: the file is emptied only once the exclusive lock is ours. No following of a
  // final symbolic link: the service never writes through one.
  Fd fd(::openat(at.value().dir(), at.value().leaf.c_str(),
                 O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 ModeFor(FileAccess::OwnerAndGroup)));
  if (!fd.valid())
    return WithStep(ErrnoError(errno == ELOOP ? EACCES : errno, path), OsStep::Create);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return WithStep(ErrnoError(EACCES, path), OsStep::Create);
  }
  // What the service writes is no business of other accounts, also in a file that existed.
  // Where the file is not ours to change, its owner chose its mode.
  if ((info.st_mode & 0007) != 0) ::fchmod(fd.get(), info.st_mode & 07770);
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd.get(), 0) != 0) {
    return WithStep(ErrnoError(errno, path), OsStep::Create);
  }
  if (Status written = WriteAll(fd.get(), bytes); written.failed()) {
    OsError error = written.error();
    error.subject = path;
    return WithStep(std::move(error), OsStep::Write);
  }
  return Ok();
}

Status PosixFileSystem::CreateNewFile(const std::string& path, std::string_view bytes,
                                      FileAccess access) {
  Result<Located> at = Locate(directories_, path);
  if (at.failed()) return WithStep(at.error(), OsStep::Create);
  // O_EXCL: never a file or link that someone placed at this name beforehand.
  Fd fd(::openat(at.value().dir(), at.value().leaf.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, ModeFor(access)));
  if (!fd.valid()) return WithStep(ErrnoError(errno, path), OsStep::Create);
  // Readers wait for the whole content, as with any other write (an empty file has none).
  if (!bytes.empty() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    return WithStep(ErrnoError(errno, path), OsStep::Create);
  }
  if (Status written = WriteAll(fd.get(), bytes); written.failed()) {
    // A half-written new file would block the next attempt at this name.
    ::unlinkat(at.value().dir(), at.value().leaf.c_str(), 0);
    OsError error = written.error();
    error.subject = path;
    return WithStep(std::move(error), OsStep::Write);
  }
  return Ok();
}

Status PosixFileSystem::ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                              FileAccess access) {
  std::string temp = path + ".XXXXXX";
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));  // created with mode 0600
  if (!fd.valid()) return WithStep(ErrnoError(errno, path), OsStep::Create);
  // A replaced file keeps its owner and mode unless the caller asks for owner-only access.
  struct stat old {};
  if (access != FileAccess::Default) {
    ::fchmod(fd.get(), ModeFor(access));
  } else if (::stat(path.c_str(), &old) == 0) {
    if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
      // Not fatal: the file is then owned by the service's account.
    }
    ::fchmod(fd.get(), old.st_mode & 07777);
  } else {
    ::fchmod(fd.get(), 0644);
  }
  Status written = WriteAll(fd.get(), bytes);
  if (written.ok() && ::fsync(fd.get()) != 0) written = ErrnoError(errno);
  if (written.ok() && ::close(fd.Release()) != 0) written = ErrnoError(errno);
  if (written.failed()) {
    ::unlink(temp.c_str());
    OsError error = written.error();
    error.subject = path;
    return WithStep(std::move(error), OsStep::Write);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return WithStep(ErrnoError(err, path), OsStep::Create);
  }
  return Ok();
}

Status PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  Result<Located> source = Locate(directories_, from);
  if (source.failed()) return source.error();
  Result<Located> target = Locate(directories_, to);
  if (target.failed()) return target.error();
  if (std::optional<OsError> refused = LockRefusal(source.value(), from)) return *refused;
  const int err = RenameNoReplaceAt(source.value().dir(), source.value().leaf.c_str(),
                                    target.value().dir(), target.value().leaf.c_str());
  if (err != 0) return ErrnoError(err, err == EEXIST ? to : from);
  return Ok();
}

Status PosixFileSystem::RemoveFile(const std::string& path) {
  Result<Located> at = Locate(directories_, path);
  if (at.failed()) return at.error();
  if (std::optional<OsError> refused = LockRefusal(at.value(), path)) return *refused;
  // Without AT_REMOVEDIR a directory is refused (EISDIR).
  int removed = ::unlinkat(at.value().dir(), at.value().leaf.c_str(), 0);
  // A file this service sealed, also in an earlier run, is released first.
  if (removed != 0 && errno == EPERM && UnsealOwn(at.value().dir(), at.value().leaf)) {
    removed = ::unlinkat(at.value().dir(), at.value().leaf.c_str(), 0);
  }
  if (removed != 0) return ErrnoError(errno, path);
  return Ok();
}

Status PosixFileSystem::MakeDirectory(const std::string& path) {
  Result<Located> at = Locate(directories_, path);
  if (at.failed()) return at.error();
  if (::mkdirat(at.value().dir(), at.value().leaf.c_str(), 0777) != 0) {
    return ErrnoError(errno, path);
  }
  return Ok();
}

Status PosixFileSystem::DeleteDirectory(const std::string& path) {
  Result<Located> at = Locate(directories_, path);
  if (at.failed()) return at.error();
  if (::unlinkat(at.value().dir(), at.value().leaf.c_str(), AT_REMOVEDIR) != 0) {
    return ErrnoError(errno, path);
  }
  return Ok();
}

bool PosixFileSystem::FileExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PosixFileSystem::DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// The type of a listed entry, from the listing itself where the file system tells it, so
// that a long listing costs no stat per entry. Never follows a link.
mode_t EntryType(int dirFd, unsigned char entryType, const char* name) {
  switch (entryType) {
    case DT_REG:
      return S_IFREG;
    case DT_DIR:
      return S_IFDIR;
    case DT_UNKNOWN:
      break;
    default:
      return 0;  // links, fifos, sockets, devices
  }
  struct stat info {};
  if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return info.st_mode & S_IFMT;
}

}  // namespace

Result<std::vector<DirEntry>> PosixFileSystem::ScanUpTo(const std::string& dir,
                                                        const std::string& mask, ScanFilter filter,
                                                        std::size_t limit) {
  // A listing always opens the directory afresh, and its handle then serves the operations
  // that follow.
  Result<Fd> fd = OpenDirectoryAfresh(dir, dir);
  if (fd.failed()) return fd.error();
  const int dirFd = fd.value().get();
  std::vector<DirEntry> entries;
  const bool withDirectories = filter == ScanFilter::FilesAndDirectories;
  const Status listed = ForEachEntry(dirFd, dir, [&](const dirent64& entry) {
    if (entries.size() >= limit) return false;
    const std::string_view name = entry.d_name;
    if (!WildcardMatch(mask, name)) return true;
    if (name == "." || name == "..") {
      if (withDirectories) entries.push_back({std::string(name), true});
      return true;
    }
    if (name.front() == '.') return true;  // hidden
    const mode_t type = EntryType(dirFd, entry.d_type, entry.d_name);
    // Anything but a plain file or directory counts as a system file.
    if (type == S_IFREG || (type == S_IFDIR && withDirectories)) {
      entries.push_back({std::string(name), type == S_IFDIR});
    }
    return entries.size() < limit;
  });
  if (listed.failed()) return listed.error();
  directories_.NewListing(dir, std::move(fd).value());
  return entries;
}

}  // namespace korvel::platform::posix
