#pragma once

#include "platform/clock.h"
#include "win32/win32_backend_only.h"

namespace korvel::platform::win32 {

// The system tick count (milliseconds since start, wrapping after about 49.7 days) and Sleep.
class Win32Clock final : public Clock {
 public:
  std::uint32_t TickCount() override;
  void Pause(std::int32_t ms) override;
};

}  // namespace korvel::platform::win32
