#pragma once

#include "relay/relay_context.h"

namespace korvel::relay {

// What start-up and the stop do for requests in flight, read from the directories alone:
// every taken request (L\X.hlt) is owed exactly one answer, and its taken request stays until
// that answer and its marker are in place.
//
// Before any child is ended, StageCompleteAnswers moves each taken request's raw response
// that no writer holds any more to its staged name: those answers are complete. A raw
// response still held is being written and is not trusted once its writer has been ended.

// Stages the complete raw responses of every taken request of every pair.
void StageCompleteAnswers(const RelayContext& context);

// After the children are ended: answers every taken request of every pair. A staged answer is
// published; a published answer whose marker is owed gets its marker; anything else gets
// "ERROR\r\nInternal Error\r\n". Then the taken request goes. Failures are reported per
// request; the request keeps its taken name for the next recovery.
void AnswerTakenRequests(const RelayContext& context);

// Staged answers without a taken request, left by an earlier run whose publication was cut
// short, are published; raw responses without a taken request are deleted, and so is what a
// seal cut short left in a link directory.
void ClearLeftovers(const RelayContext& context);

}  // namespace korvel::relay
