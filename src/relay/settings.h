#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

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
  bool logRequests = false;            // start, stop and every hand-over also go to the event log
  bool wakeOnChange = false;           // a change in a watched directory ends a pause early
  // Caps on what one read takes into memory; a request over its cap gets an error answer.
  std::uint64_t maxRequestBytes = 16 * 1024 * 1024;  // a request, and the key file
  std::uint64_t maxLogBytes = 16 * 1024 * 1024;      // all log files of one log request
  std::uint64_t maxResponseBytes = 64 * 1024;  // of a raw response, read to check its first line
};

// Editors on Windows like to put a UTF-8 byte-order mark in front of a text file.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The settings file: the executable's path with its extension replaced by ".inf".
std::string SettingsPath(const std::string& executablePath);

// The lines of a settings file's text. A byte-order mark at its start is skipped, so that it
// does not become part of the first key's name.
std::vector<std::string> SettingsLines(std::string_view text);
// Reads the settings file; raises korvel::Error "Cannot open file ..." when it cannot.
std::vector<std::string> ReadSettingsLines(platform::FileSystem& files, const std::string& path);

// Directory pairs of the settings lines: the unsuffixed pair first, then one per suffix in
// the order its "LINKFILEDIR." line first occurs.
std::vector<DirectoryPair> ReadDirectoryPairs(const std::vector<std::string>& lines);

// Numbers and flags of the settings lines; invalid values fall back to the defaults.
WorkerSettings ReadWorkerSettings(const std::vector<std::string>& lines);

}  // namespace korvel::relay
