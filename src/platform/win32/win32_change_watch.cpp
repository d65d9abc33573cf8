// Change notifications through one overlapped ReadDirectoryChangesW per watched directory,
// waited for together with WaitForMultipleObjects.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/change_watch.h"
#include "platform/win32/handle.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_error.h"

namespace korvel::platform {
namespace {

// Entries created, removed or renamed, and files written to.
constexpr DWORD kNotifyFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;
// The notifications themselves are never read: any of them only wakes the caller, and a
// full buffer is reported as an overflow.
constexpr std::size_t kBufferDwords = 4096;

std::string WithoutTrailingDelimiter(const std::string& dir) {
  std::string path = dir;
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
         path[path.size() - 2] != ':') {
    path.pop_back();
  }
  return path;
}

// Which directory a handle or a path names: volume and file index.
struct Identity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return Identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// The directory now at path, if there is one and it is not a reparse point.
std::optional<Identity> DirectoryAt(const std::string& path) {
  const win32::Handle dir(::CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!dir.valid() || !::GetFileInformationByHandle(dir.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return std::nullopt;
  }
  return IdentityOf(info);
}

// A removed directory that our own handle still keeps in place until it is closed.
bool DeletePending(HANDLE dir) {
  FILE_STANDARD_INFO info{};
  return ::GetFileInformationByHandleEx(dir, FileStandardInfo, &info, sizeof info) &&
         info.DeletePending;
}

struct DirectoryWatch {
  ChangeWatch::WatchId id = 0;
  std::string path;
  Identity identity;
  win32::Handle dir;
  win32::Handle event;
  OVERLAPPED overlapped{};
  std::vector<DWORD> buffer = std::vector<DWORD>(kBufferDwords);
  bool pending = false;

  DirectoryWatch() = default;
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;
  ~DirectoryWatch() { Cancel(); }

  bool Issue() {
    ::ResetEvent(event.get());
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event.get();
    pending = ::ReadDirectoryChangesW(dir.get(), buffer.data(),
                                      static_cast<DWORD>(buffer.size() * sizeof(DWORD)), FALSE,
                                      kNotifyFilter, nullptr, &overlapped, nullptr) != FALSE;
    return pending;
  }

  // The buffer and the OVERLAPPED stay ours until the cancelled read has finished.
  void Cancel() {
    if (!pending) return;
    ::CancelIoEx(dir.get(), &overlapped);
    DWORD bytes = 0;
    ::GetOverlappedResult(dir.get(), &overlapped, &bytes, TRUE);
    pending = false;
  }
};

class Win32ChangeWatch final : public ChangeWatch {
 public:
  Result<WatchId> Add(const std::string& dir) override {
    if (watches_.size() >= MAXIMUM_WAIT_OBJECTS) {
      OsError error = win32::Win32Error(ERROR_TOO_MANY_OPEN_FILES);
      error.subject = dir;
      return error;
    }
    auto watch = std::make_unique<DirectoryWatch>();
    // A reparse point is opened as itself and then refused: the service follows no link.
    watch->dir = win32::Handle(::CreateFileA(
        WithoutTrailingDelimiter(dir).c_str(), FILE_LIST_DIRECTORY,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!watch->dir.valid()) return Failure(win32::LastError(), dir);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(watch->dir.get(), &info)) {
      return Failure(win32::LastError(), dir);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return Failure(OsError{OsErrorKind::LinkRefused, ERROR_ACCESS_DENIED,
                             win32::SystemMessage(ERROR_ACCESS_DENIED), ""},
                     dir);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return Failure(win32::Win32Error(ERROR_DIRECTORY), dir);
    }
    watch->path = WithoutTrailingDelimiter(dir);
    watch->identity = IdentityOf(info);
    watch->event = win32::Handle(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!watch->event.valid()) return Failure(win32::LastError(), dir);
    if (!watch->Issue()) return Failure(win32::LastError(), dir);
    watch->id = nextId_++;
    const WatchId id = watch->id;
    watches_.push_back(std::move(watch));
    return id;
  }

  Status Remove(WatchId id) override {
    watches_.erase(std::remove_if(watches_.begin(), watches_.end(),
                                  [id](const auto& watch) { return watch->id == id; }),
                   watches_.end());
    return Ok();
  }

  Result<ChangeReport> Wait(std::int32_t timeoutMs) override {
    ChangeReport report;
    const DWORD timeout = static_cast<DWORD>(std::max<std::int32_t>(timeoutMs, 0));
    if (watches_.empty()) {
      if (timeout > 0) ::Sleep(timeout);
      return report;
    }
    // Not every system completes the read of a directory that is removed (Wine does not):
    // a path that names another directory now, or none, has lost its watch.
    for (auto it = watches_.begin(); it != watches_.end();) {
      if (!DeletePending((*it)->dir.get()) && DirectoryAt((*it)->path) == (*it)->identity) {
        ++it;
        continue;
      }
      report.lost.push_back((*it)->id);
      it = watches_.erase(it);
    }
    if (!report.lost.empty()) return report;
    std::vector<HANDLE> events;
    for (const auto& watch : watches_) events.push_back(watch->event.get());
    const DWORD woken =
        ::WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, timeout);
    if (woken == WAIT_TIMEOUT) return report;
    if (woken == WAIT_FAILED) return win32::LastError();
    // Every directory whose read has completed, not only the first one that woke us.
    for (auto it = watches_.begin(); it != watches_.end();) {
      DirectoryWatch& watch = **it;
      if (::WaitForSingleObject(watch.event.get(), 0) != WAIT_OBJECT_0) {
        ++it;
        continue;
      }
      if (Take(watch, report) && watch.Issue()) {
        ++it;
        continue;
      }
      // Its directory was removed, moved or became unreadable: its path must be watched anew.
      report.lost.push_back(watch.id);
      it = watches_.erase(it);
    }
    return report;
  }

 private:
  static OsError Failure(OsError error, const std::string& dir) {
    error.subject = dir;
    return error;
  }

  // What a completed read says; false when the watch has ended.
  static bool Take(DirectoryWatch& watch, ChangeReport& report) {
    watch.pending = false;
    DWORD bytes = 0;
    if (::GetOverlappedResult(watch.dir.get(), &watch.overlapped, &bytes, FALSE)) {
      // No bytes: more changed than the buffer could tell.
      if (bytes == 0) {
        report.overflow = true;
      } else {
        report.changed = true;
      }
      return true;
    }
    if (::GetLastError() == ERROR_NOTIFY_ENUM_DIR) {
      report.overflow = true;
      return true;
    }
    return false;
  }

  std::vector<std::unique_ptr<DirectoryWatch>> watches_;
  WatchId nextId_ = 1;
};

}  // namespace

Result<std::unique_ptr<ChangeWatch>> OpenChangeWatch() {
  return std::unique_ptr<ChangeWatch>(std::make_unique<Win32ChangeWatch>());
}

}  // namespace korvel::platform
