/*
 * Implements the clock with GetTickCount and Sleep; a pause of zero or a negative length returns
 * at once.
 */
#include "win32/win32_clock.h"

#include "win32/win32_api.h"

namespace korvel::platform::win32 {

std::uint32_t Win32Clock::TickCount() { return static_cast<std::uint32_t>(::GetTickCount()); }

void Win32Clock::Pause(std::int32_t ms) {
  if (ms > 0) ::Sleep(static_cast<DWORD>(ms));
}

}  // namespace korvel::platform::win32
