/*
 * Decides where the service's files live and lists the exchange directories named in a settings
 * file. DecideServiceHome starts from the home beside the executable. Only for a non-console run
 * with managed directories does it move the state directory and settings path into those
 * directories. ExchangeDirectories reads the settings through ReadDirectoryPairs and returns each
 * link and response directory once.
 */
#include "service/service_home.h"

#include <algorithm>

#include "platform/platform.h"
#include "relay/settings.h"
#include "util/file_text.h"
#include "util/paths.h"

namespace korvel::service {

relay::ServiceHome DecideServiceHome(const std::string& executablePath,
                                     const std::optional<platform::ServiceDirectories>& managed,
                                     bool inConsole) {
  relay::ServiceHome home = relay::HomeBesideExecutable(executablePath);
  if (inConsole || !managed) return home;
  // Both managed paths get a trailing delimiter, so file names can be appended directly.
  home.stateDir = util::WithTrailingDelimiter(managed->state);
  home.settingsPath =
      util::WithTrailingDelimiter(managed->configuration) + std::string(kManagedSettingsFileName);
  return home;
}

std::vector<std::string> ExchangeDirectories(platform::FileSystem& files,
                                             const std::string& settingsPath) {
  std::vector<std::string> lines;
  try {
    lines = util::ReadFileLines(files, settingsPath);
  } catch (...) {
    return {};
  }
  std::vector<std::string> directories;
  auto add = [&](std::string directory) {
    // The trailing delimiter is removed before de-duplicating, so "/data/in/" and "/data/in" count
    // once when the delimiter is '/'. A lone delimiter, such as the root, is kept.
    if (directory.size() > 1 && directory.back() == platform::kPathDelimiter) directory.pop_back();
    if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
      directories.push_back(std::move(directory));
    }
  };
  for (const relay::DirectoryPair& pair : relay::ReadDirectoryPairs(lines)) {
    add(pair.linkDir);
    add(pair.responseDir);
  }
  return directories;
}

}  // namespace korvel::service
