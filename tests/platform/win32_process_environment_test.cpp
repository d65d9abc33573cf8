// The process environment through SetEnvironmentVariableA: what children inherit.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/platform.h"

namespace korvel::platform {
namespace {

TEST(Win32ProcessEnvironmentTest, EmptyValuesAreSetNotRemovedAndLongValuesComeBackWhole) {
  ProcessEnvironment& environment = NativePlatform().environment;
  ASSERT_TRUE(environment.Set("KORVEL_ENV_EMPTY", "").ok());
  EXPECT_EQ(environment.Get("KORVEL_ENV_EMPTY"), "");
  // Still there, with an empty value: the system reports no "not found".
  ::SetLastError(ERROR_SUCCESS);
  char buffer[4];
  EXPECT_EQ(::GetEnvironmentVariableA("KORVEL_ENV_EMPTY", buffer, sizeof buffer), 0u);
  EXPECT_NE(::GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));

  const std::string longValue(5000, 'v');
  ASSERT_TRUE(environment.Set("KORVEL_ENV_LONG", longValue).ok());
  EXPECT_EQ(environment.Get("KORVEL_ENV_LONG"), longValue);
  EXPECT_EQ(environment.Get("korvel_env_long"), longValue);  // names without regard to case
  EXPECT_EQ(environment.Get("KORVEL_ENV_UNSET"), "");
}

TEST(Win32ProcessEnvironmentTest, AnEmptyNameIsRefusedWithTheSystemError) {
  const Status refused = NativePlatform().environment.Set("", "value");
  ASSERT_TRUE(refused.failed());
  const OsError& error = refused.error();
  EXPECT_NE(error.code, 0);
  EXPECT_FALSE(error.description.empty());
}

}  // namespace
}  // namespace korvel::platform
