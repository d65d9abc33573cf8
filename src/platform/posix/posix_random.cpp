#include <sys/random.h>

#include <cerrno>

#include "platform/posix/errno_error.h"
#include "platform/random.h"

namespace korvel::platform {

Status FillRandom(std::span<std::byte> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Blocks only until the kernel's generator is seeded, early at boot.
    const ssize_t got = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return posix::ErrnoError(errno, "getrandom");
    }
    done += static_cast<std::size_t>(got);
  }
  return Ok();
}

}  // namespace korvel::platform
