#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"

namespace korvel::testing {

// A clock that advances only by the pauses asked of it, recording each one, so a test runs a
// whole pass in no wall time and can assert its exact pacing.
class FakeClock final : public platform::Clock {
 public:
  std::uint32_t TickCount() override { return now_; }
  void Pause(std::int32_t ms) override {
    pauses_.push_back(ms);
    if (ms > 0) now_ += static_cast<std::uint32_t>(ms);
    if (onPause_) onPause_(ms);
  }

  void Advance(std::uint32_t ms) { now_ += ms; }
  void Set(std::uint32_t tick) { now_ = tick; }
  const std::vector<std::int32_t>& pauses() const { return pauses_; }
  void ClearPauses() { pauses_.clear(); }
  std::int64_t TotalPaused() const {
    std::int64_t total = 0;
    for (auto ms : pauses_) total += ms > 0 ? ms : 0;
    return total;
  }
  // Called after every pause; lets a test act "during" a pass.
  void OnPause(std::function<void(std::int32_t)> hook) { onPause_ = std::move(hook); }

 private:
  std::uint32_t now_ = 0;
  std::vector<std::int32_t> pauses_;
  std::function<void(std::int32_t)> onPause_;
};

}  // namespace korvel::testing
