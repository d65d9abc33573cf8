#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>

namespace korvel::checks {

// Where the client's random choices come from, so that tests can fix the sequence.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual std::uint32_t Next() = 0;
  // Uniform in [0, bound); bound must be at least 1.
  std::size_t Below(std::size_t bound);
};

// A Mersenne twister from a given seed.
class SeededRandom final : public RandomSource {
 public:
  explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
  std::uint32_t Next() override { return static_cast<std::uint32_t>(engine_()); }

 private:
  std::mt19937_64 engine_;
};

// A SeededRandom seeded from the system's non-deterministic source, for key generation and
// request names.
std::unique_ptr<RandomSource> MakeUnpredictableRandom();

}  // namespace korvel::checks
