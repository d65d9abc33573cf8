// The log sort's comparison through CompareStringA: the user's locale, letter case ignored.
#include <gtest/gtest.h>

#include <string>

#include "platform/text_compare.h"

namespace korvel::platform {
namespace {

TEST(Win32TextCompareTest, IgnoresLetterCaseAndOrdersByTheLocale) {
  EXPECT_EQ(CompareTextIgnoreCase("20240102=C:\\LOGS\\A.LOG", "20240102=c:\\logs\\a.log"), 0);
  EXPECT_LT(CompareTextIgnoreCase("a", "B"), 0);  // bytewise, "B" would come first
  EXPECT_GT(CompareTextIgnoreCase("b", "A"), 0);
  EXPECT_LT(CompareTextIgnoreCase("2024=x", "2025=x"), 0);
  EXPECT_LT(CompareTextIgnoreCase("", "a"), 0);
  // Explicit lengths: a NUL inside a text counts as part of it.
  EXPECT_NE(CompareTextIgnoreCase(std::string("a\0b", 3), std::string("a\0c", 3)), 0);
}

}  // namespace
}  // namespace korvel::platform
