#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "checks/request_exchange.h"

namespace korvel::checks {

// The states a request's files pass through in one directory pair, as the client sees them.
enum class FileState {
  DroppedWithMarker,     // L/X.hlf with its marker LC/X.hlf: the service will queue it
  DroppedWithoutMarker,  // L/X.hlf alone: waiting for its marker (or for a service without)
  Queued,                // L/X.hlq
  Taken,                 // L/X.hlt: a child works on it
  Raw,                   // R/X.rest: the child's answer, not yet staged
  Staged,                // R/X.rest1: being published
  Published,             // R/X.resp: published and not yet collected by the client
};
inline constexpr std::size_t kFileStateCount = 7;

// A name for people and a key for scripts.
std::string_view StateTitle(FileState state);
std::string_view StateKey(FileState state);

struct StateCount {
  std::size_t count = 0;
  std::optional<std::chrono::seconds> oldestAge;  // none when there is no such file
};

// The files of one directory pair by state, read without touching any of them. Links are not
// followed and count for nothing.
struct PairCensus {
  ExchangeDirs dirs;
  std::array<StateCount, kFileStateCount> states{};
  const StateCount& operator[](FileState state) const {
    return states[static_cast<std::size_t>(state)];
  }
};

PairCensus TakeCensus(const ExchangeDirs& dirs, std::filesystem::file_time_type now);

}  // namespace korvel::checks
