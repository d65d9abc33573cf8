#include "relay/pacer.h"

#include <algorithm>
#include <utility>

namespace korvel::relay {

void Pacer::Watch(const OpenChangeWatchFn& open, const std::vector<std::string>& dirs) {
  StopWatching();
  auto opened = open();
  if (opened.failed()) return;  // fixed pauses, as without the setting
  watch_ = std::move(opened).value();
  for (const auto& dir : dirs) dirs_.push_back(Directory{dir, std::nullopt});
  // What arrived before the watches existed went unseen, as after a lost watch: the first
  // pass serves it without pausing, and the changes its own work makes keep a queue that
  // waited for the start moving. Start-up itself stays paced.
  unseenBeforeWatching_ = AddMissingWatches();
}

void Pacer::StopWatching() {
  if (watch_ != nullptr) {
    for (const auto& dir : dirs_) {
      if (dir.id.has_value()) platform::IgnoreFailure(watch_->Remove(*dir.id));
    }
  }
  watch_.reset();
  dirs_.clear();
  hurryThrough_.reset();
  unseenBeforeWatching_ = false;
}

void Pacer::BeginPass() {
  ++pass_;
  if (watch_ == nullptr) return;
  // A watch added now guards this pass's scans; what changed before it is found by them.
  if (AddMissingWatches() || std::exchange(unseenBeforeWatching_, false)) HurryThrough(pass_);
  auto report = watch_->Wait(0);
  if (report.failed()) {
    StopWatching();
    return;
  }
  Take(report.value(), pass_);
}

void Pacer::Pause(std::int32_t ms) {
  if (ms <= 0 || watch_ == nullptr || !AnyWatched()) {
    clock_.Pause(ms);
    return;
  }
  if (Hurried()) return;
  const std::uint32_t start = clock_.TickCount();
  for (;;) {
    const std::uint32_t elapsed = clock_.TickCount() - start;
    if (elapsed >= static_cast<std::uint32_t>(ms)) return;
    const auto remaining = static_cast<std::int32_t>(static_cast<std::uint32_t>(ms) - elapsed);
    auto report = watch_->Wait(remaining);
    if (report.failed()) {
      // Notifications cannot be trusted any more: the fixed pauses serve every directory.
      StopWatching();
      clock_.Pause(remaining);
      return;
    }
    if (report.value().Any()) {
      Take(report.value(), pass_ + 1);
      return;
    }
  }
}

bool Pacer::AddMissingWatches() {
  bool added = false;
  for (auto& dir : dirs_) {
    if (dir.id.has_value()) continue;
    auto id = watch_->Add(dir.path);
    if (id.failed()) continue;  // tried again before the next pass
    dir.id = id.value();
    added = true;
  }
  return added;
}

void Pacer::HurryThrough(std::uint64_t pass) {
  hurryThrough_ = std::max(hurryThrough_.value_or(0), pass);
}

void Pacer::Take(const platform::ChangeReport& report, std::uint64_t servedByPass) {
  if (!report.Any()) return;
  for (const auto id : report.lost) {
    for (auto& dir : dirs_) {
      if (dir.id == id) dir.id.reset();
    }
  }
  // A directory removed and created again is watched afresh before the pass that serves it.
  if (!report.lost.empty()) AddMissingWatches();
  HurryThrough(servedByPass);
}

bool Pacer::AnyWatched() const {
  return std::any_of(dirs_.begin(), dirs_.end(),
                     [](const Directory& dir) { return dir.id.has_value(); });
}

std::vector<std::string> WatchedDirectories(const std::vector<DirectoryPair>& pairs) {
  std::vector<std::string> dirs;
  for (const auto& pair : pairs) {
    for (const auto* dir : {&pair.linkDir, &pair.linkControlDir, &pair.responseDir}) {
      if (std::find(dirs.begin(), dirs.end(), *dir) == dirs.end()) dirs.push_back(*dir);
    }
  }
  return dirs;
}

platform::Platform WithClock(const platform::Platform& platform, platform::Clock& clock) {
  return platform::Platform{platform.files, clock, platform.processes, platform.environment,
                            platform.events};
}

}  // namespace korvel::relay
