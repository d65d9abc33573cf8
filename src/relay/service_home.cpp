/*
 * Builds the service home from the executable path, using its directory for both program and
 * state.
 */
#include "relay/service_home.h"

#include "relay/settings.h"
#include "util/paths.h"

namespace korvel::relay {

ServiceHome HomeBesideExecutable(const std::string& executablePath) {
  const std::string dir = util::DirectoryPart(executablePath);
  return ServiceHome{dir, dir, SettingsPath(executablePath)};
}

}  // namespace korvel::relay
