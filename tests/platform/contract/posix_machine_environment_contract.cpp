// The machine-wide environment of a POSIX system: an environment file, here an empty one of
// the test's own.
#include <gtest/gtest.h>

#include "machine_environment_contract.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace korvel::platform::contract {
namespace {

struct EnvironmentFileStore final : MachineEnvironmentSubject {
  EnvironmentFileStore() { dir.Write("environment", ""); }
  MachineEnvironment& store() override { return *file; }

  testing::TempDir dir;
  std::unique_ptr<MachineEnvironment> file = OpenMachineEnvironment(dir / "environment");
};

INSTANTIATE_TEST_SUITE_P(Native, MachineEnvironmentContract,
                         ::testing::Values(MachineEnvironmentImplementation{
                             "EnvironmentFile",
                             [] { return std::make_unique<EnvironmentFileStore>(); }}),
                         ByImplementationName());

}  // namespace
}  // namespace korvel::platform::contract
