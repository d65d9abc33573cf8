// What every ProcessEnvironment promises (platform/environment.h): the service's own native
// process environment and the map the unit tests use in its place.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "implementation.h"
#include "platform/platform.h"
#include "support/fake_process_environment.h"

namespace korvel::platform::contract {
namespace {

// A subject owns whatever backs its environment, so the reference from environment() stays usable
// for the subject's lifetime.
struct ProcessEnvironmentSubject {
  virtual ~ProcessEnvironmentSubject() = default;
  virtual ProcessEnvironment& environment() = 0;
};

struct NativeEnvironment final : ProcessEnvironmentSubject {
  // Returns the environment of NativePlatform(), so these tests change the process environment
  // itself.
  ProcessEnvironment& environment() override { return NativePlatform().environment; }
};

struct MapEnvironment final : ProcessEnvironmentSubject {
  ProcessEnvironment& environment() override { return fake; }
  // A member, so each test gets a fresh map that dies with its subject.
  testing::FakeProcessEnvironment fake;
};

using EnvironmentImplementation = Implementation<ProcessEnvironmentSubject>;

class ProcessEnvironmentContract : public ::testing::TestWithParam<EnvironmentImplementation> {
 protected:
  // Resets the shared name to an empty value so the next test reads "" for it. A failed reset is
  // ignored, since a destructor can report nothing.
  ~ProcessEnvironmentContract() override {
    IgnoreFailure(environment_.Set("KORVEL_CONTRACT_A", ""));
  }

  // Members initialise in declaration order, so subject_ exists before environment_ binds to it.
  std::unique_ptr<ProcessEnvironmentSubject> subject_ = GetParam().make();
  ProcessEnvironment& environment_ = subject_->environment();
};

TEST_P(ProcessEnvironmentContract, ValuesComeBackByteForByteAndEmptyIsSetNotRemoved) {
  EXPECT_EQ(environment_.Get("KORVEL_CONTRACT_UNSET"), "");
  // The values cover backslashes, blanks at both ends, '=', '^', a %e% pair and 5000 bytes. The
  // last one is empty, so the loop ends with the name set to "".
  const std::string values[] = {"C:\\HICOL\\lib", " a b=c^d %e% ", std::string(5000, 'v'), ""};
  for (const std::string& value : values) {
    ASSERT_TRUE(environment_.Set("KORVEL_CONTRACT_A", value).ok()) << value;
    EXPECT_EQ(environment_.Get("KORVEL_CONTRACT_A"), value);
  }
}

TEST_P(ProcessEnvironmentContract, AnEmptyNameIsRefused) {
  const Status refused = environment_.Set("", "value");
  ASSERT_TRUE(refused.failed());
  EXPECT_FALSE(refused.error().description.empty());
  // A refused empty name reads back as "", just like an unset one.
  EXPECT_EQ(environment_.Get(""), "");
}

INSTANTIATE_TEST_SUITE_P(
    Every, ProcessEnvironmentContract,
    ::testing::Values(
        EnvironmentImplementation{"Native", [] { return std::make_unique<NativeEnvironment>(); }},
        EnvironmentImplementation{"Map", [] { return std::make_unique<MapEnvironment>(); }}),
    ByImplementationName());

}  // namespace
}  // namespace korvel::platform::contract
