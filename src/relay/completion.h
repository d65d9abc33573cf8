#pragma once

#include <cstddef>

#include "relay/relay_context.h"

namespace korvel::relay {

// Finishes the requests of pair pairIndex whose child has answered, has ended without an
// answer, or has run past the time limit; then completes the pair's pending publications.
void CheckRunningRequests(const RelayContext& context, std::size_t pairIndex);

// Publishes row r's answer (or the service's time-out / internal-error answer), ends its
// child, deletes its taken request and drops the row. Leaves the row when the raw response
// cannot be staged yet.
void FinishRequest(const RelayContext& context, std::size_t row);

}  // namespace korvel::relay
