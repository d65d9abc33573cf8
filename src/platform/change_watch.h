#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"

namespace korvel::platform {

// What one wait for directory changes saw.
struct ChangeReport {
  using WatchId = std::uint32_t;

  // Something in a watched directory changed (an entry appeared, went, was renamed or was
  // closed after writing).
  bool changed = false;
  // The system dropped notifications: any watched directory may have changed unseen.
  bool overflow = false;
  // Watches that ended because their directory was removed, moved away or unmounted; they
  // report nothing more and must be added again once the directory is back.
  std::vector<WatchId> lost;

  bool Any() const { return changed || overflow || !lost.empty(); }
};

// Notifications of changes to the entries of a set of directories. Only wakes its caller:
// what changed is found by scanning, so a notification carries no names.
class ChangeWatch {
 public:
  using WatchId = ChangeReport::WatchId;

  virtual ~ChangeWatch() = default;
  // Starts watching the entries of directory dir (with or without a trailing delimiter).
  // A link or reparse point at dir is refused rather than followed.
  virtual Result<WatchId> Add(const std::string& dir) = 0;
  // Stops watching; the id is not reported again.
  virtual Status Remove(WatchId id) = 0;
  // Waits up to timeoutMs milliseconds (zero: only looks) for notifications and returns
  // what arrived; an empty report when the time ran out.
  virtual Result<ChangeReport> Wait(std::int32_t timeoutMs) = 0;
};

// The backend's change notifications (inotify on Linux, ReadDirectoryChangesW on Windows).
Result<std::unique_ptr<ChangeWatch>> OpenChangeWatch();

}  // namespace korvel::platform
