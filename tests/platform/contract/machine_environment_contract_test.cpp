// What every MachineEnvironment promises (platform/environment.h). The fake is instantiated
// here; the POSIX environment file and the Windows registry in posix_* and win32_* files.
#include "machine_environment_contract.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_machine_environment.h"

namespace korvel::platform::contract {
namespace {

MachineEnvironment::StoredValue Read(MachineEnvironment& store, const std::string& name) {
  const Result<MachineEnvironment::StoredValue> read = store.Read(name);
  EXPECT_TRUE(read.ok()) << name;
  return read.value_or({});
}

TEST_P(MachineEnvironmentContract, AValueReadsBackAsWrittenUntilDeleted) {
  EXPECT_FALSE(Read(store_, "KORVEL_CONTRACT_A").exists);
  // Values every store keeps verbatim (an environment file refuses what its readers would
  // change, such as a backslash; its own tests cover those).
  for (const char* value : {"/opt/hicol/lib", "a b=c %d%", ""}) {
    ASSERT_TRUE(store_.Write("KORVEL_CONTRACT_A", value).ok()) << value;
    const MachineEnvironment::StoredValue stored = Read(store_, "KORVEL_CONTRACT_A");
    EXPECT_TRUE(stored.exists) << value;
    EXPECT_TRUE(stored.isText) << value;
    EXPECT_EQ(stored.text, value);
  }
  ASSERT_TRUE(store_.Write("KORVEL_CONTRACT_B", "other").ok());
  ASSERT_TRUE(store_.Delete("KORVEL_CONTRACT_A").ok());
  EXPECT_FALSE(Read(store_, "KORVEL_CONTRACT_A").exists);
  EXPECT_EQ(Read(store_, "KORVEL_CONTRACT_B").text, "other");
  // Deleting what is not there is no failure.
  EXPECT_TRUE(store_.Delete("KORVEL_CONTRACT_A").ok());
}

TEST_P(MachineEnvironmentContract, AnEmptyNameIsNeverWritten) {
  EXPECT_TRUE(store_.Write("", "value").failed());
  EXPECT_FALSE(Read(store_, "").exists);
}

struct FakeStore final : MachineEnvironmentSubject {
  MachineEnvironment& store() override { return fake; }
  testing::MachineValues values;
  testing::FakeMachineEnvironment fake{values};
};

INSTANTIATE_TEST_SUITE_P(Fake, MachineEnvironmentContract,
                         ::testing::Values(MachineEnvironmentImplementation{
                             "Fake", [] { return std::make_unique<FakeStore>(); }}),
                         ByImplementationName());

}  // namespace
}  // namespace korvel::platform::contract
