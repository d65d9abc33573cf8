/*
 * Keeps directory descriptors open under a normalized path key and hands them out as shared
 * handles. Open reuses a kept handle when it was already confirmed in the current listing
 * generation, or when the path still names the same device and inode; otherwise it drops the
 * handle and opens the directory afresh. NewListing raises the generation, so every other kept
 * handle is checked again at its next use. One mutex guards both the map and the generation.
 */
#include "platform/posix/directory_handles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/posix/errno_error.h"

namespace korvel::platform::posix {

std::string DirectoryKey(const std::string& dir) {
  if (dir.empty()) return ".";
  std::string key = dir;
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

Result<Fd> OpenDirectoryAfresh(const std::string& dir, const std::string& subject) {
  Fd fd(::open(DirectoryKey(dir).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.valid()) return fd;
  const int err = errno;
  OsError error = ErrnoError(err, subject);
  // The directory is missing: the path, not the file, is wrong.
  if (err == ENOENT || err == ENOTDIR) error.kind = OsErrorKind::PathNotFound;
  return error;
}

Result<std::shared_ptr<const Fd>> DirectoryHandles::Open(const std::string& dir,
                                                         const std::string& subject) {
  const std::string key = DirectoryKey(dir);
  const std::lock_guard lock(mutex_);
  if (const auto found = kept_.find(key); found != kept_.end()) {
    Kept& kept = found->second;
    // A handle confirmed in this generation is reused without a system call; otherwise one fstatat
    // decides, and a match stamps it with the current generation.
    if (kept.checkedIn == generation_ || StillNamed(key, kept)) {
      kept.checkedIn = generation_;
      return kept.fd;
    }
    kept_.erase(found);
  }
  Result<Fd> fd = OpenDirectoryAfresh(key, subject);
  if (fd.failed()) return fd.error();
  Keep(key, std::move(fd).value());
  return kept_.at(key).fd;
}

void DirectoryHandles::NewListing(const std::string& dir, Fd fd) {
  const std::string key = DirectoryKey(dir);
  const std::lock_guard lock(mutex_);
  // The generation is raised before the new handle is kept, so only this one carries the new value
  // and all others are stale.
  ++generation_;
  kept_.erase(key);
  Keep(key, std::move(fd));
}

bool DirectoryHandles::StillNamed(const std::string& key, const Kept& kept) const {
  struct stat info {};
  return ::fstatat(AT_FDCWD, key.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(info.st_mode) && info.st_dev == kept.device && info.st_ino == kept.inode;
}

void DirectoryHandles::Keep(const std::string& key, Fd fd) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) info = {};
  // Reaching the limit drops every kept entry; callers still holding a shared_ptr keep their
  // descriptor open until they release it.
  if (kept_.size() >= kMaxKept) kept_.clear();
  kept_[key] =
      Kept{std::make_shared<const Fd>(std::move(fd)), info.st_dev, info.st_ino, generation_};
}

}  // namespace korvel::platform::posix
