#pragma once

#include <string>

#include "relay/relay_context.h"

namespace korvel::relay {

enum class PublishResult {
  NotStaged,  // the raw response could not be moved yet; nothing changed
  Published,  // the response has its final name (and its marker, when markers are on)
  Deferred,   // staged, but the final name or the marker is still owed: retried later
};

// Turns the raw response of pair pairIndex into the published response, by way of the
// staged response, and announces it with a control marker when markers are on. A failure to
// write is raised after the publication has been recorded as pending, so it is finished in a
// later pass and never answered twice.
// takenPath (may be empty) is deleted once the answer and its marker are in place.
PublishResult PublishResponse(const RelayContext& context, std::size_t pairIndex,
                              const std::string& rawPath, const std::string& takenPath);

// Writes the service's own answer (an in-process, time-out or internal-error answer) for the
// raw response rawPath and publishes it. The answer is written under a draft name and takes
// the staged response's name in one rename, so that a crash never leaves a partial answer
// there for the next start to publish. Raises when the answer cannot be written or staged.
void PublishOwnAnswer(const RelayContext& context, std::size_t pairIndex,
                      const std::string& rawPath, const std::string& takenPath,
                      std::string_view answer);

// The publication of an answer already staged under stagedPath.
PendingPublication PublicationOf(const RelayContext& context, std::size_t pairIndex,
                                 const std::string& stagedPath, const std::string& takenPath);
// Records the publication as pending and advances it as far as it goes.
PublishResult FinishStagedPublication(const RelayContext& context, PendingPublication entry);

// Finishes the pending publications of one pair: gives staged responses their final names and
// writes missing markers.
void CompletePendingPublications(const RelayContext& context, std::size_t pairIndex);

}  // namespace korvel::relay

namespace korvel::relay {

// True while the publication of this staged response is still owed.
bool IsPublicationPending(const RelayContext& context, const std::string& stagedPath);

}  // namespace korvel::relay
