// Change notifications through one inotify instance for all watched directories.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/change_watch.h"
#include "platform/posix/errno_error.h"

namespace korvel::platform {
namespace {

// Entries created, removed, renamed in or out, and files closed after writing (a child that
// held its answer open has let go of it). Reading, opening and attribute changes are no news.
constexpr std::uint32_t kEntryEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;
// The directory itself went away or was moved: its path no longer names what is watched.
constexpr std::uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;

// One read takes what fits here; the rest waits for the next wait. Any one event is enough
// to wake the caller, so a flood of events costs one read per wait, not an unbounded loop.
constexpr std::size_t kReadBufferBytes = 64 * 1024;

std::string WithoutTrailingSlash(const std::string& dir) {
  std::string path = dir;
  // "dir/" would make the system follow a link at dir: the watch names the entry itself.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

class InotifyChangeWatch final : public ChangeWatch {
 public:
  explicit InotifyChangeWatch(int fd) : fd_(fd), buffer_(kReadBufferBytes) {}
  ~InotifyChangeWatch() override { ::close(fd_); }
  InotifyChangeWatch(const InotifyChangeWatch&) = delete;
  InotifyChangeWatch& operator=(const InotifyChangeWatch&) = delete;

  Result<WatchId> Add(const std::string& dir) override {
    const std::string path = WithoutTrailingSlash(dir);
    const int wd = ::inotify_add_watch(fd_, path.c_str(),
                                       kEntryEvents | kSelfEvents | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0) {
      OsError error = posix::ErrnoError(errno);
      error.subject = dir;
      return error;
    }
    // Two paths to one directory share a descriptor: each keeps its own id.
    const WatchId id = nextId_++;
    ids_[wd].push_back(id);
    return id;
  }

  Status Remove(WatchId id) override {
    for (auto it = ids_.begin(); it != ids_.end(); ++it) {
      auto& list = it->second;
      const auto found = std::find(list.begin(), list.end(), id);
      if (found == list.end()) continue;
      list.erase(found);
      if (!list.empty()) return Ok();
      const int wd = it->first;
      ids_.erase(it);  // before the removal, so its IN_IGNORED is not taken for a lost watch
      if (::inotify_rm_watch(fd_, wd) != 0) return posix::ErrnoError(errno);
      return Ok();
    }
    return Ok();
  }

  Result<ChangeReport> Wait(std::int32_t timeoutMs) override {
    ChangeReport report;
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, std::max<std::int32_t>(timeoutMs, 0));
    if (ready < 0) {
      if (errno == EINTR) return report;  // the caller waits again for what is left
      return posix::ErrnoError(errno);
    }
    if (ready == 0) return report;
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR) return report;
      return posix::ErrnoError(errno);
    }
    for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
      inotify_event event;
      std::memcpy(&event, buffer_.data() + at, sizeof event);
      at += sizeof(inotify_event) + event.len;
      Take(event, report);
    }
    return report;
  }

 private:
  void Take(const inotify_event& event, ChangeReport& report) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      report.overflow = true;
      return;
    }
    const auto it = ids_.find(event.wd);
    if (it == ids_.end()) return;  // a watch removed by the caller; its last words
    if ((event.mask & kEntryEvents) != 0) report.changed = true;
    if ((event.mask & (kSelfEvents | IN_IGNORED | IN_UNMOUNT)) != 0) {
      // A moved directory keeps its watch under its new name: drop it, so that the path can
      // be watched afresh.
      if ((event.mask & IN_IGNORED) == 0) ::inotify_rm_watch(fd_, event.wd);
      report.lost.insert(report.lost.end(), it->second.begin(), it->second.end());
      ids_.erase(it);
    }
  }

  int fd_;
  std::vector<char> buffer_;
  std::map<int, std::vector<WatchId>> ids_;  // descriptor -> the ids added under it
  WatchId nextId_ = 1;
};

}  // namespace

Result<std::unique_ptr<ChangeWatch>> OpenChangeWatch() {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return posix::ErrnoError(errno);
  return std::unique_ptr<ChangeWatch>(std::make_unique<InotifyChangeWatch>(fd));
}

}  // namespace korvel::platform
