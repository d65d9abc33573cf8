// The machine-wide environment of Windows: the values of a registry key, here a fresh key of
// the test's own under HKEY_CURRENT_USER, named through the store setting.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>

#include "machine_environment_contract.h"
#include "platform/platform.h"

namespace korvel::platform::contract {
namespace {

struct RegistryStore final : MachineEnvironmentSubject {
  RegistryStore() {
    HKEY key = nullptr;
    EXPECT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    registry = OpenMachineEnvironment("HKCU\\" + subKey);
  }
  ~RegistryStore() override { ::RegDeleteKeyA(HKEY_CURRENT_USER, subKey.c_str()); }
  MachineEnvironment& store() override { return *registry; }

  const std::string subKey =
      "Software\\KorvelTest\\contract-" + std::to_string(std::random_device()());
  std::unique_ptr<MachineEnvironment> registry;
};

INSTANTIATE_TEST_SUITE_P(Native, MachineEnvironmentContract,
                         ::testing::Values(MachineEnvironmentImplementation{
                             "Registry", [] { return std::make_unique<RegistryStore>(); }}),
                         ByImplementationName());

}  // namespace
}  // namespace korvel::platform::contract
