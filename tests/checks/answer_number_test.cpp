/*
 * Checks ParseAnswerNumber against a table of texts and expected results. The table covers decimal
 * and hexadecimal forms, the limits of the range, and empty and malformed input.
 */
#include "checks/answer_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvel::checks {
namespace {

TEST(AnswerNumber, ReadsDecimalAndHexadecimalForms) {
  // Each case pairs a text with the expected number, or with nullopt when the text must be
  // rejected.
  const struct {
    std::string text;
    std::optional<std::int32_t> number;
  } cases[] = {
      {"0", 0},
      {"65", 65},
      {"  65", 65},
      {"-65", -65},
      {"+65", 65},
      {" -0012", -12},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$41", 65},
      {"x41", 65},
      {"X41", 65},
      {"0x41", 65},
      {"0X41", 65},
      {"-$41", -65},
      {"$FFFFFFFF", -1},  // a 32-bit pattern
      {"$80000000", INT32_MIN},
      {"0x0000000041", 65},          // leading zeros beyond eight digits still fit
      {"2147483648", std::nullopt},  // beyond the signed range
      {"-2147483649", std::nullopt},
      {"$100000000", std::nullopt},  // beyond 32 bits
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"65 ", std::nullopt},   // nothing may follow
      {"\t65", std::nullopt},  // only spaces lead
      {"6 5", std::nullopt},
      {"- 65", std::nullopt},
      {"--65", std::nullopt},
      {"$4G", std::nullopt},
      {"-ERR Faulty key parameter 1", std::nullopt},
  };
  for (const auto& c : cases) {
    // The streamed text names the failing case in the output, since the loop alone would not show
    // which row broke.
    EXPECT_EQ(ParseAnswerNumber(c.text), c.number) << "\"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace korvel::checks
