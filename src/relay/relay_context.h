#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "relay/running_table.h"
#include "relay/service_home.h"
#include "relay/settings.h"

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
  ServiceHome home;
  RunningTable& running;
  std::vector<PendingPublication>& pending;
  std::function<void(std::string_view)> trace;

  void Trace(std::string_view line) const {
    if (trace) trace(line);
  }
};

}  // namespace korvel::relay
