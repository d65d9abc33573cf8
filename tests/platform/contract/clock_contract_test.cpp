// What every Clock promises (platform/clock.h): the native clock and the fake clock that
// advances only by the pauses asked of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "implementation.h"
#include "platform/platform.h"
#include "support/fake_clock.h"

namespace korvel::platform::contract {
namespace {

struct ClockSubject {
  virtual ~ClockSubject() = default;
  virtual Clock& clock() = 0;
  // How far the tick count may lag behind a pause: the native tick advances in steps.
  virtual std::uint32_t granularityMs() const = 0;
  // Whether nothing but pauses moves the tick count, so that "no pause" can be seen exactly.
  virtual bool advancesOnlyByPauses() const = 0;
};

struct NativeClock final : ClockSubject {
  Clock& clock() override { return NativePlatform().clock; }
  std::uint32_t granularityMs() const override { return 16; }
  bool advancesOnlyByPauses() const override { return false; }
};

struct FakeClockSubject final : ClockSubject {
  Clock& clock() override { return fake; }
  std::uint32_t granularityMs() const override { return 0; }
  bool advancesOnlyByPauses() const override { return true; }
  testing::FakeClock fake;
};

using ClockImplementation = Implementation<ClockSubject>;

class ClockContract : public ::testing::TestWithParam<ClockImplementation> {
 protected:
  std::unique_ptr<ClockSubject> subject_ = GetParam().make();
  Clock& clock_ = subject_->clock();
};

TEST_P(ClockContract, TheTickCountAdvancesAtLeastByAPause) {
  for (const std::int32_t ms : {1, 40}) {
    const std::uint32_t before = clock_.TickCount();
    clock_.Pause(ms);
    // Unsigned difference: right across the wrap of the tick count too.
    const std::uint32_t elapsed = clock_.TickCount() - before;
    EXPECT_GE(elapsed + subject_->granularityMs(), static_cast<std::uint32_t>(ms)) << ms;
  }
}

TEST_P(ClockContract, AZeroOrNegativePauseDoesNotPause) {
  const std::uint32_t before = clock_.TickCount();
  // Taken as unsigned, any of these would pause for weeks and the test would never end.
  for (const std::int32_t ms : {0, -1, std::numeric_limits<std::int32_t>::min()}) clock_.Pause(ms);
  if (subject_->advancesOnlyByPauses()) {
    EXPECT_EQ(clock_.TickCount(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Every, ClockContract,
    ::testing::Values(ClockImplementation{"Native", [] { return std::make_unique<NativeClock>(); }},
                      ClockImplementation{"Fake",
                                          [] { return std::make_unique<FakeClockSubject>(); }}),
    ByImplementationName());

}  // namespace
}  // namespace korvel::platform::contract
