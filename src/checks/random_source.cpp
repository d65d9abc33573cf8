#include "checks/random_source.h"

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

std::unique_ptr<RandomSource> MakeUnpredictableRandom() {
  std::random_device device;
  const std::uint64_t seed = (std::uint64_t{device()} << 32) | device();
  return std::make_unique<SeededRandom>(seed);
}

}  // namespace korvel::checks
