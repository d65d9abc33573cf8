#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/change_watch.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "relay/settings.h"

namespace korvel::relay {

// Opens the platform's change notifications; WorkerOptions carries one, tests a fake.
using OpenChangeWatchFn = std::function<platform::Result<std::unique_ptr<platform::ChangeWatch>>()>;

// The worker's pauses. Unless it watches directories, a pause lasts as long as asked. While
// it watches, a pause is an upper bound: it ends as soon as a watched directory changes, and
// from then on every pause is skipped until a whole pass has run after the change, so the
// change is served at once whichever step it concerns. A lost watch, an overflow of the
// notifications or a watch added late counts as a change, because something may have gone
// unseen; so does the start of watching, for the first pass. Directories that cannot be
// watched are tried again before every pass and are served by the full pauses meanwhile; if
// waiting for notifications fails, the pauses stay fixed for the rest of the start.
class Pacer final : public platform::Clock {
 public:
  explicit Pacer(platform::Clock& clock) : clock_(clock) {}

  // Watches dirs from now on, each before the scans that it guards.
  void Watch(const OpenChangeWatchFn& open, const std::vector<std::string>& dirs);
  void StopWatching();
  // Called before every pass: adds the watches still missing and takes the notifications
  // that arrived during the previous pass.
  void BeginPass();

  std::uint32_t TickCount() override { return clock_.TickCount(); }
  void Pause(std::int32_t ms) override;

 private:
  struct Directory {
    std::string path;
    std::optional<platform::ChangeWatch::WatchId> id;
  };

  bool AddMissingWatches();
  // A change seen now must be served by the rest of this pass and by the whole next one;
  // one seen before a pass begins, by that pass.
  void HurryThrough(std::uint64_t pass);
  void Take(const platform::ChangeReport& report, std::uint64_t servedByPass);
  bool Hurried() const { return hurryThrough_.has_value() && pass_ <= *hurryThrough_; }
  bool AnyWatched() const;

  platform::Clock& clock_;
  std::unique_ptr<platform::ChangeWatch> watch_;
  std::vector<Directory> dirs_;
  std::uint64_t pass_ = 0;                     // passes begun; 0 during start-up
  std::optional<std::uint64_t> hurryThrough_;  // pauses are skipped up to the end of this pass
  bool unseenBeforeWatching_ = false;          // the first pass is still to serve the start
};

// The directories whose changes the worker waits for: the link, link control and response
// directory of every pair, each once. Response control directories hold only the service's
// own markers.
std::vector<std::string> WatchedDirectories(const std::vector<DirectoryPair>& pairs);

// The same platform with another clock, through which every pause of the relay then goes.
platform::Platform WithClock(const platform::Platform& platform, platform::Clock& clock);

}  // namespace korvel::relay
