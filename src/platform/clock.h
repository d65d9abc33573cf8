#pragma once

#include <cstdint>

namespace korvel::platform {

// Milliseconds since the system started, wrapping after 2^32 - 1, and the pauses that pace
// the relay. Tests substitute a fake that advances in no wall time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t TickCount() = 0;
  // Pauses for ms milliseconds; zero or a negative length does not pause.
  virtual void Pause(std::int32_t ms) = 0;
};

}  // namespace korvel::platform
