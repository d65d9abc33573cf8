#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvel::relay {

// One link directory and one response directory with their control directories, each
// ending in the path delimiter.
struct DirectoryPair {
  std::string linkDir;
  std::string linkControlDir;
  std::string responseDir;
  std::string responseControlDir;
};

// The worker's settings, fixed for the life of one start.
struct WorkerSettings {
  bool useControlFile = true;
  std::int32_t fileInterval = 500;
  bool keepHlf = false;
  std::int32_t filesPerCycle = 32;
  // Pacing and limits, each defaulting to the service's fixed behaviour.
  std::int32_t scanPause = 100;        // after every directory entry a scan returns
  std::int32_t stepPause = 100;        // after dispatch, completion check and store sweep
  std::int32_t childTimeout = 300000;  // a child still running after this is timed out
  std::string environmentStore;        // where machine-wide variables go; empty: the default
  bool wakeOnChange = false;           // a change in a watched directory ends a pause early
};

// The settings file: the executable's path with its extension replaced by ".inf".
std::string SettingsPath(const std::string& executablePath);

// Directory pairs of the settings lines: the unsuffixed pair first, then one per suffix in
// the order its "LINKFILEDIR." line first occurs.
std::vector<DirectoryPair> ReadDirectoryPairs(const std::vector<std::string>& lines);

// Numbers and flags of the settings lines; invalid values fall back to the defaults.
WorkerSettings ReadWorkerSettings(const std::vector<std::string>& lines);

}  // namespace korvel::relay
