#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/posix/errno_error.h"
#include "platform/posix/fd_io.h"
#include "platform/result.h"

namespace korvel::platform::posix {

// The directories the file system works in, kept open between calls: a pass over a thousand
// requests then opens each exchange directory once instead of a few times per request.
//
// A directory is opened without following a symbolic link at its own name, as every
// operation did when it opened the directory itself. A kept handle is trusted until the next
// listing of any directory (NewListing); its first use after that checks that the path still
// names the same directory, and opens it afresh when it does not (removed and created again,
// moved, or replaced by a link, which is then refused). So a change of a directory takes
// effect by the next pass, which always begins with listings.
class DirectoryHandles {
 public:
  // A handle to dir, which is "" for the current directory and may end with slashes. Errors
  // name subject; a missing directory is PathNotFound.
  Result<std::shared_ptr<const Fd>> Open(const std::string& dir, const std::string& subject);
  // Keeps fd, freshly opened at dir by a listing, as the handle of dir, and marks every other
  // kept handle for a check at its next use.
  void NewListing(const std::string& dir, Fd fd);

 private:
  struct Kept {
    std::shared_ptr<const Fd> fd;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t checkedIn = 0;  // the listing generation it was last known good in
  };
  // Handles beyond this many are all dropped at once: a long-lived process that works in
  // ever new directories (tests, tools) never piles up descriptors.
  static constexpr std::size_t kMaxKept = 64;

  bool StillNamed(const std::string& key, const Kept& kept) const;
  void Keep(const std::string& key, Fd fd);

  std::mutex mutex_;
  std::unordered_map<std::string, Kept> kept_;
  std::uint64_t generation_ = 1;
};

// The path under which DirectoryHandles keeps dir: without trailing slashes, "." for "".
std::string DirectoryKey(const std::string& dir);

// Opens dir afresh for reading, never through a symbolic link at its own name. Errors name
// subject; a missing directory is PathNotFound.
Result<Fd> OpenDirectoryAfresh(const std::string& dir, const std::string& subject);

// Calls visit(entry) for each entry of the directory fd, from its current position, until
// visit returns false or the entries end.
template <typename Visit>
Status ForEachEntry(int fd, const std::string& subject, Visit visit) {
  alignas(dirent64) char buffer[32 * 1024];
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
    if (got < 0) return ErrnoError(errno, subject);
    if (got == 0) return Ok();
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (!visit(*entry)) return Ok();
    }
  }
}

}  // namespace korvel::platform::posix
