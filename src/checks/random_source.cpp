#include "checks/random_source.h"

#include <cstring>

#include "platform/random.h"
#include "util/error.h"

namespace korvel::checks {

std::size_t RandomSource::Below(std::size_t bound) {
  if (bound <= 1) return 0;
  const std::uint64_t n = bound;
  // Rejection sampling keeps the choice uniform: values below 2^64 mod n would be favoured.
  const std::uint64_t threshold = (0 - n) % n;
  std::uint64_t value = 0;
  do {
    value = (std::uint64_t{Next()} << 32) | Next();
  } while (value < threshold);
  return static_cast<std::size_t>(value % n);
}

SystemRandom::SystemRandom() : fill_(platform::FillRandom) {}

std::uint32_t SystemRandom::Next() {
  std::uint32_t value = 0;
  if (used_ + sizeof value > buffer_.size()) {
    const platform::Status filled = fill_(buffer_);
    if (filled.failed()) {
      throw Error("The system's random number generator failed: " + filled.error().description);
    }
    used_ = 0;
  }
  std::memcpy(&value, buffer_.data() + used_, sizeof value);
  // Used bytes are wiped: a later look at this object's memory shows nothing already drawn.
  std::memset(buffer_.data() + used_, 0, sizeof value);
  used_ += sizeof value;
  return value;
}

std::unique_ptr<RandomSource> MakeUnpredictableRandom() { return std::make_unique<SystemRandom>(); }

}  // namespace korvel::checks
