#pragma once

#include "platform/clock.h"

namespace korvel::platform::posix {

// Milliseconds of CLOCK_BOOTTIME truncated to 32 bits, so the count wraps like the
// Windows tick count; pauses are plain sleeps.
class PosixClock final : public Clock {
 public:
  std::uint32_t TickCount() override;
  void Pause(std::int32_t ms) override;
};

}  // namespace korvel::platform::posix
