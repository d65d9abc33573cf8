#include "platform/posix/sealed_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>

#include "platform/posix/errno_error.h"
#include "platform/posix/fd_io.h"
#include "platform/random.h"

namespace korvel::platform::posix {
namespace {

constexpr mode_t kSealedMode = 0400;
constexpr std::string_view kTemporaryPrefix = ".sealing.";

// A hidden name, so that no scan lists the file before it is in place, and a random one, so
// that nobody can prepare it (O_EXCL would refuse it anyway).
Result<std::string> TemporaryName() {
  std::array<std::byte, 8> random{};
  if (Status drawn = FillRandom(random); drawn.failed()) return drawn.error();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(kTemporaryPrefix);
  for (const std::byte b : random) {
    name += kHex[std::to_integer<unsigned>(b) >> 4];
    name += kHex[std::to_integer<unsigned>(b) & 0xF];
  }
  return name;
}

// The mark a seal sets: append-only, which like the immutable mark refuses deletion, renames
// over the file and changes of its mode or owner, but unlike that mark does not force the
// file's pages to disk when it is set (ext4 writes them out before a file becomes immutable,
// a disk write for every relayed request). Appending takes write access, which mode 0400
// grants nobody but the service. Seals made by earlier versions carry the immutable mark,
// which unsealing lifts as well.
constexpr int kSealMark = FS_APPEND_FL;
constexpr int kAnySealMark = FS_APPEND_FL | FS_IMMUTABLE_FL;

bool SetSealMark(int fd, bool on) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  const int wanted = on ? flags | kSealMark : flags & ~kAnySealMark;
  return wanted == flags || ::ioctl(fd, FS_IOC_SETFLAGS, &wanted) == 0;
}

// A plain file of the service's account with the sealed mode, as SealAs makes them.
bool LooksSealed(int dirFd, const char* name) {
  struct stat info {};
  return ::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 07777) == kSealedMode;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

Status SealAs(int dirFd, const std::string& leaf, std::string_view bytes,
              const std::string& subject) {
  Result<std::string> temp = TemporaryName();
  if (temp.failed()) return temp.error();
  const char* tempName = temp.value().c_str();
  Fd fd(::openat(dirFd, tempName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                 kSealedMode));
  if (!fd.valid()) return ErrnoError(errno, subject);
  // The umask may have taken bits away but never adds any; the mode is exact all the same.
  ::fchmod(fd.get(), kSealedMode);
  Status written = WriteAll(fd.get(), bytes);
  if (written.ok() && ::renameat(dirFd, tempName, dirFd, leaf.c_str()) != 0) {
    written = ErrnoError(errno, subject);
  }
  if (written.failed()) {
    ::unlinkat(dirFd, tempName, 0);
    OsError error = written.error();
    error.subject = subject;
    return error;
  }
  // The mark is set once the file is in place (a marked file cannot be renamed). Someone may
  // have moved it away in between: then the name holds something else, which is refused.
  SetSealMark(fd.get(), true);
  struct stat sealed {};
  struct stat atName {};
  if (::fstat(fd.get(), &sealed) != 0 ||
      ::fstatat(dirFd, leaf.c_str(), &atName, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(sealed, atName)) {
    SetSealMark(fd.get(), false);
    return SharingViolation(subject);
  }
  return Ok();
}

bool IsSealRemnant(int dirFd, const char* name) {
  return std::string_view(name).starts_with(kTemporaryPrefix) && LooksSealed(dirFd, name);
}

bool UnsealOwn(int dirFd, const std::string& leaf) {
  if (!LooksSealed(dirFd, leaf.c_str())) return false;
  const Fd fd(
      ::openat(dirFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  return fd.valid() && SetSealMark(fd.get(), false);
}

}  // namespace korvel::platform::posix
