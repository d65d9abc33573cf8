/*
 * Fills a byte span from BCrypt's system-preferred random generator, in chunks no larger than a
 * ULONG can count, and turns the first failing status into an OS error.
 */
#include <algorithm>
#include <climits>

#include "platform/random.h"
#include "platform/win32/win32_api.h"
// <bcrypt.h> needs the types of <windows.h>.
#include <bcrypt.h>

namespace korvel::platform {

Status FillRandom(std::span<std::byte> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A span larger than ULONG_MAX bytes takes several calls.
    const auto chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - done, ULONG_MAX));
    const NTSTATUS status =
        ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data() + done), chunk,
                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      return OsError{OsErrorKind::Other, static_cast<int>(status),
                     "The system's random number generator failed", "BCryptGenRandom"};
    }
    done += chunk;
  }
  return Ok();
}

}  // namespace korvel::platform
