#include "checks/random_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "checks/request_writer.h"
#include "platform/random.h"
#include "util/error.h"

namespace korvel::checks {
namespace {

TEST(SystemRandomSource, OperatingSystemGeneratorFillsWholeBuffers) {
  std::array<std::byte, 4096> a{};
  std::array<std::byte, 4096> b{};
  ASSERT_TRUE(platform::FillRandom(a).ok());
  ASSERT_TRUE(platform::FillRandom(b).ok());
  EXPECT_NE(a, b);
  // Every part of the buffer is written: no 64-byte stretch stays all zero.
  for (std::size_t at = 0; at < a.size(); at += 64) {
    EXPECT_TRUE(std::any_of(a.begin() + static_cast<std::ptrdiff_t>(at),
                            a.begin() + static_cast<std::ptrdiff_t>(at + 64),
                            [](std::byte x) { return x != std::byte{0}; }))
        << at;
  }
}

// A fill that hands out a fixed byte sequence, one byte changed at `flip`.
SystemRandom::Fill SequenceFill(std::size_t flip, std::size_t& served) {
  return [flip, &served](std::span<std::byte> bytes) {
    for (std::byte& byte : bytes) {
      byte = static_cast<std::byte>((served * 7 + served / 251) & 0xff);
      if (served == flip) byte ^= std::byte{0x5a};
      ++served;
    }
    return platform::Ok();
  };
}

// Key generation draws all along from the generator: a change of one byte far beyond the
// first 8 changes the keys, which no 64-bit seed could do.
TEST(SystemRandomSource, KeysDependOnEveryDrawnByteNotOnASeed) {
  std::size_t servedA = 0;
  std::size_t servedB = 0;
  SystemRandom a(SequenceFill(SIZE_MAX, servedA));
  SystemRandom b(SequenceFill(4000, servedB));
  const auto keysA = GenerateKeyLines(a, 16);
  const auto keysB = GenerateKeyLines(b, 16);
  EXPECT_GT(servedA, 4000u);
  EXPECT_EQ(std::vector<std::string>(keysA.begin(), keysA.begin() + 2),
            std::vector<std::string>(keysB.begin(), keysB.begin() + 2));
  EXPECT_NE(keysA, keysB);
}

TEST(SystemRandomSource, FailingGeneratorRaisesInsteadOfGuessing) {
  SystemRandom random([](std::span<std::byte>) -> platform::Status {
    return platform::OsError{platform::OsErrorKind::Other, 38, "Function not implemented", ""};
  });
  try {
    random.Next();
    ADD_FAILURE() << "no failure raised";
  } catch (const Error& failure) {
    EXPECT_STREQ(failure.what(),
                 "The system's random number generator failed: Function not implemented");
  }
}

}  // namespace
}  // namespace korvel::checks
