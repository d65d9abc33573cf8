/*
 * Opens the machine environment as a registry store, at the root and subkey that ParseStoreSetting
 * reads from the setting.
 */
#include "platform/platform.h"
#include "win32/registry_environment.h"

namespace korvel::platform {

std::unique_ptr<MachineEnvironment> OpenMachineEnvironment(const std::string& storeSetting) {
  const win32::RegistryLocation location = win32::ParseStoreSetting(storeSetting);
  return std::make_unique<win32::RegistryEnvironment>(location.root, location.subKey);
}

}  // namespace korvel::platform
