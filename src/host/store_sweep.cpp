#include "host/store_sweep.h"

#include <algorithm>

#include "platform/platform.h"
#include "util/file_text.h"
#include "util/protocol.h"
#include "util/text.h"

namespace korvel::host {
namespace {

constexpr const char* kAllEntries = "*.*";

bool IsKept(const std::string& name, const std::vector<std::string>& runningPids) {
  return std::any_of(runningPids.begin(), runningPids.end(), [&](const std::string& pid) {
    return util::EqualsIgnoreCaseAscii(name, pid);
  });
}

// Names of the store root's entries, files and directories alike, pausing for every entry
// the listing returns ("." and ".." included).
std::vector<std::string> ListCandidates(platform::FileSystem& files, platform::Clock& clock,
                                        const std::string& storeRoot, std::int32_t scanPauseMs) {
  std::vector<std::string> names;
  platform::Result<std::vector<platform::DirEntry>> entries =
      files.Scan(storeRoot, kAllEntries, platform::ScanFilter::FilesAndDirectories);
  if (entries.failed()) return names;  // the sweep never raises: nothing to sweep now
  for (auto& entry : entries.value()) {
    clock.Pause(scanPauseMs);
    if (entry.name != "." && entry.name != "..") names.push_back(std::move(entry.name));
  }
  return names;
}

}  // namespace

void SweepPsiStores(platform::FileSystem& files, platform::Clock& clock,
                    const std::string& stateDir, const std::vector<std::string>& runningPids,
                    std::int32_t scanPauseMs) {
  const std::string storeRoot =
      stateDir + std::string(protocol::kStoreRootName) + platform::kPathDelimiter;
  if (!files.DirectoryExists(storeRoot)) return;

  const std::vector<std::string> candidates = ListCandidates(files, clock, storeRoot, scanPauseMs);
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    if (IsKept(*it, runningPids)) continue;
    // A store holding a subdirectory, or a file still in use, keeps it and stays: the removal
    // below then fails and the store is tried again at the next sweep. An entry that is a
    // plain file lists nothing and cannot be removed as a directory, so it stays as well.
    util::DeleteMatchingFiles(files, clock, storeRoot + *it + platform::kPathDelimiter, kAllEntries,
                              scanPauseMs);
    platform::IgnoreFailure(files.DeleteDirectory(storeRoot + *it));
  }
  // Succeeds only once the root is empty.
  platform::IgnoreFailure(files.DeleteDirectory(storeRoot));
}

}  // namespace korvel::host
