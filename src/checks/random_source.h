#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>

#include "platform/result.h"

namespace korvel::checks {

// Where the client's random choices come from, so that tests can fix the sequence.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual std::uint32_t Next() = 0;
  // Uniform in [0, bound); bound must be at least 1.
  std::size_t Below(std::size_t bound);
};

// A Mersenne twister from a given seed: a fixed sequence for tests, never for keys.
class SeededRandom final : public RandomSource {
 public:
  explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
  std::uint32_t Next() override { return static_cast<std::uint32_t>(engine_()); }

 private:
  std::mt19937_64 engine_;
};

// Every value drawn from the operating system's cryptographic generator, a buffer at a time,
// so that no output lets anyone work out another. Raises korvel::Error when the generator
// fails.
class SystemRandom final : public RandomSource {
 public:
  using Fill = std::function<platform::Status(std::span<std::byte>)>;
  // fill: where the bytes come from; platform::FillRandom unless a test says otherwise.
  SystemRandom();
  explicit SystemRandom(Fill fill) : fill_(std::move(fill)) {}
  std::uint32_t Next() override;

 private:
  Fill fill_;
  std::array<std::byte, 256> buffer_{};
  std::size_t used_ = buffer_.size();
};

// The generator for key generation and request names: a SystemRandom.
std::unique_ptr<RandomSource> MakeUnpredictableRandom();

}  // namespace korvel::checks
