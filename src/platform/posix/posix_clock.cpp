/*
 * Gives a millisecond tick since boot from CLOCK_BOOTTIME, and a pause that does nothing for zero
 * or negative milliseconds.
 */
#include "platform/posix/posix_clock.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace korvel::platform::posix {

std::uint32_t PosixClock::TickCount() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  // Cut to 32 bits, the count wraps about every 49.7 days.
  return static_cast<std::uint32_t>(ms);
}

void PosixClock::Pause(std::int32_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace korvel::platform::posix
