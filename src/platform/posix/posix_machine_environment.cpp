/*
 * Opens the machine's environment store at the given setting, or at /etc/environment when the
 * setting is empty.
 */
#include "platform/platform.h"
#include "platform/posix/posix_backend.h"

namespace korvel::platform {

namespace {
constexpr const char* kDefaultEnvironmentFile = "/etc/environment";
}  // namespace

std::unique_ptr<MachineEnvironment> OpenMachineEnvironment(const std::string& storeSetting) {
  return posix::MakeEnvironmentFile(storeSetting.empty() ? kDefaultEnvironmentFile : storeSetting);
}

}  // namespace korvel::platform
