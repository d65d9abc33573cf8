#pragma once

#include <cstddef>
#include <span>

#include "platform/result.h"

namespace korvel::platform {

// Fills bytes from the operating system's cryptographic generator (getrandom on Linux,
// BCryptGenRandom on Windows). Keys and request names come from here; a seeded generator is
// for tests only.
Status FillRandom(std::span<std::byte> bytes);

}  // namespace korvel::platform
