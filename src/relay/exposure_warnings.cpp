/*
 * Collects warnings for exchange directories that are links or that every account may write,
 * inspecting each distinct directory once, in pair order, and skipping any whose inspection fails.
 */
#include "relay/exposure_warnings.h"

#include <algorithm>

#include "platform/directory_exposure.h"

namespace korvel::relay {

std::vector<std::string> ExposureWarnings(const std::vector<DirectoryPair>& pairs,
                                          bool useControlFile) {
  std::vector<std::string> seen;
  std::vector<std::string> warnings;
  const auto inspect = [&](const std::string& dir) {
    // A directory shared by several pairs is inspected and warned about only once.
    if (std::find(seen.begin(), seen.end(), dir) != seen.end()) return;
    seen.push_back(dir);
    const platform::Result<platform::DirectoryExposure> exposure = platform::InspectDirectory(dir);
    if (exposure.failed()) return;
    // A link gets only the link warning, even when it is also writable by everyone.
    if (exposure.value().isLink) {
      warnings.push_back("Exchange directory \"" + dir + "\" is a link");
    } else if (exposure.value().writableByEveryone) {
      warnings.push_back("Exchange directory \"" + dir + "\" is writable by every account");
    }
  };
  for (const DirectoryPair& pair : pairs) {
    inspect(pair.linkDir);
    if (useControlFile) inspect(pair.linkControlDir);
    inspect(pair.responseDir);
    if (useControlFile) inspect(pair.responseControlDir);
  }
  return warnings;
}

}  // namespace korvel::relay
