#pragma once

#include "relay/relay_context.h"

namespace korvel::relay {

// Turns the client's request files of one directory pair into queued requests: with control
// markers, those whose marker has appeared; without, every request file found.
void PromoteRequests(const RelayContext& context, const DirectoryPair& pair);

}  // namespace korvel::relay
