#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "relay/running_table.h"
#include "relay/settings.h"
#include "relay/worker_events.h"

namespace korvel::relay {

// A response whose publication could not be completed in one go: its staged file still has
// to take its final name, or its control marker still has to be written.
struct PendingPublication {
  std::size_t pairIndex = 0;
  std::string stagedPath;
  std::string finalPath;
  bool needsFinalName = false;
  bool needsMarker = false;
};

// What every relay step works with: the platform, the settings and directory pairs of this
// start, the running-request table, and where to tell what happened.
struct RelayContext {
  platform::Platform& platform;
  const WorkerSettings& settings;
  const std::vector<DirectoryPair>& pairs;
  std::string executableDir;  // ends with the path delimiter
  RunningTable& running;
  std::vector<PendingPublication>& pending;
  std::function<void(std::string_view)> trace;
  std::function<void(const RequestHandover&)> handover;

  void Trace(std::string_view line) const {
    if (trace) trace(line);
  }
  // A request reached a new state: the trace line, and the event for the observer.
  void Handover(std::string_view line, const DirectoryPair& pair, std::string_view fileName) const {
    Trace(line);
    if (handover) handover(RequestHandover{line, pair, fileName});
  }
};

}  // namespace korvel::relay
