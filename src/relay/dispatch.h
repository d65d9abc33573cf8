#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "relay/relay_context.h"

namespace korvel::relay {

// Takes as many queued requests of pair pairIndex as the running-request table has room for,
// classifies each, and starts a child for a valid one or answers it at once.
void DispatchRequests(const RelayContext& context, std::size_t pairIndex);

// Takes one queued request (named by its taken name), classifies it, and starts its child or
// answers it at once. Raises when its answer cannot be written; the request keeps its taken
// name then, and is answered by the recovery of the next start or stop.
void DispatchRequest(const RelayContext& context, std::size_t pairIndex,
                     const std::string& takenName);

// Names of up to capacity queued requests of linkDir (all of them when capacity is negative),
// each with its extension changed to the taken one.
std::vector<std::string> CollectQueuedRequests(const RelayContext& context, std::int64_t capacity,
                                               const std::string& linkDir);

}  // namespace korvel::relay
