#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/change_watch.h"
#include "support/fake_clock.h"

namespace korvel::testing {

// Change notifications on the fake clock's time. A test queues what the system would report
// (a change, an overflow, a lost directory), either at once or at a tick; a wait returns the
// first of them within its time, moving the clock by exactly as long as it waited (recorded
// as a pause), or runs its whole time out. Directories named unwatchable refuse to be added.
class FakeChangeWatch final : public platform::ChangeWatch {
 public:
  explicit FakeChangeWatch(FakeClock& clock) : clock_(clock) {}

  platform::Result<WatchId> Add(const std::string& dir) override {
    adds_.push_back(dir);
    if (unwatchable_.count(dir) != 0) {
      return platform::OsError{platform::OsErrorKind::FileNotFound, 2, "No such directory", dir};
    }
    const WatchId id = nextId_++;
    watched_[id] = dir;
    return id;
  }

  platform::Status Remove(WatchId id) override {
    watched_.erase(id);
    return platform::Ok();
  }

  platform::Result<platform::ChangeReport> Wait(std::int32_t timeoutMs) override {
    waits_.push_back(timeoutMs);
    if (failing_) return platform::OsError{platform::OsErrorKind::IoError, 5, "I/O error", ""};
    const std::uint32_t now = clock_.TickCount();
    const std::uint32_t end = now + static_cast<std::uint32_t>(std::max(timeoutMs, 0));
    const auto next = events_.begin();
    if (next == events_.end() || next->first > end) {
      if (end > now) clock_.Pause(static_cast<std::int32_t>(end - now));
      return platform::ChangeReport{};
    }
    if (next->first > now) clock_.Pause(static_cast<std::int32_t>(next->first - now));
    platform::ChangeReport report = next->second;
    events_.erase(next);
    // A lost watch reports nothing more.
    for (WatchId id : report.lost) watched_.erase(id);
    return report;
  }

  // A watch for the code under test that forwards to this one, which the test keeps.
  std::unique_ptr<platform::ChangeWatch> Share() { return std::make_unique<Forward>(*this); }

  // What the system reports at tick `at` (at once when it has passed).
  void ChangeAt(std::uint32_t at) { Queue(at).changed = true; }
  void OverflowAt(std::uint32_t at) { Queue(at).overflow = true; }
  // The watch of dir ends (the directory was removed); its later adds succeed again unless
  // the directory is also made unwatchable.
  void LoseAt(std::uint32_t at, const std::string& dir) {
    for (const auto& [id, watchedDir] : watched_) {
      if (watchedDir == dir) Queue(at).lost.push_back(id);
    }
  }
  void Change() { ChangeAt(clock_.TickCount()); }

  void SetUnwatchable(const std::string& dir, bool unwatchable = true) {
    if (unwatchable) {
      unwatchable_.insert(dir);
    } else {
      unwatchable_.erase(dir);
    }
  }
  void SetFailing(bool failing) { failing_ = failing; }

  // Every directory asked to be added, in order, and those watched now.
  const std::vector<std::string>& adds() const { return adds_; }
  std::vector<std::string> watched() const {
    std::vector<std::string> dirs;
    for (const auto& [id, dir] : watched_) dirs.push_back(dir);
    std::sort(dirs.begin(), dirs.end());
    return dirs;
  }
  // The time asked of every wait, in order.
  const std::vector<std::int32_t>& waits() const { return waits_; }
  void ClearWaits() { waits_.clear(); }

 private:
  class Forward final : public platform::ChangeWatch {
   public:
    explicit Forward(FakeChangeWatch& to) : to_(to) {}
    platform::Result<WatchId> Add(const std::string& dir) override { return to_.Add(dir); }
    platform::Status Remove(WatchId id) override { return to_.Remove(id); }
    platform::Result<platform::ChangeReport> Wait(std::int32_t timeoutMs) override {
      return to_.Wait(timeoutMs);
    }

   private:
    FakeChangeWatch& to_;
  };

  platform::ChangeReport& Queue(std::uint32_t at) { return events_[at]; }

  FakeClock& clock_;
  std::map<std::uint32_t, platform::ChangeReport> events_;
  std::map<WatchId, std::string> watched_;
  std::set<std::string> unwatchable_;
  std::vector<std::string> adds_;
  std::vector<std::int32_t> waits_;
  bool failing_ = false;
  WatchId nextId_ = 1;
};

}  // namespace korvel::testing
