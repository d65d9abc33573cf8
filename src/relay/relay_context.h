#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "checks/key_store.h"
#include "platform/platform.h"
#include "relay/running_table.h"
#include "relay/service_home.h"
#include "relay/settings.h"
#include "relay/worker_events.h"

namespace korvel::relay {

// A response whose publication could not be completed in one go: its staged file still has
// to take its final name, or its control marker still has to be written. The taken request
// goes last, once the answer and its marker are in place: as long as it lies there, a
// restart knows that the request is still owed (part of) its answer.
struct PendingPublication {
  std::size_t pairIndex = 0;
  std::string stagedPath;
  std::string finalPath;
  std::string takenPath;  // empty: no taken request to drop (an answer adopted without one)
  bool needsFinalName = false;
  bool needsMarker = false;
  bool knownNotEmpty = false;  // the service's own answer: never needs "no content" instead
};

// What every relay step works with: the platform, the settings and directory pairs of this
// start, the running-request table, and where to tell what happened.
struct RelayContext {
  platform::Platform& platform;
  const WorkerSettings& settings;
  const std::vector<DirectoryPair>& pairs;
  ServiceHome home;
  RunningTable& running;
  std::vector<PendingPublication>& pending;
  // Requests set aside (paths), each reported once rather than in every pass.
  std::set<std::string>& setAside;
  checks::KeyStore& keys;  // the key file's keys, kept while the file does not change
  std::function<void(std::string_view)> trace;
  // A failure that concerns one request and could not become its answer: reported (error
  // file, event log) while the relay goes on with every other request.
  std::function<void(const std::string&, int)> report;
  std::function<void(const RequestHandover&)> handover;

  void Trace(std::string_view line) const {
    if (trace) trace(line);
  }
  // code: the system's error number of the failure, 0 when there is none.
  void Report(const std::string& message, int code) const {
    Trace("failed: " + message);
    if (report) report(message, code);
  }
  // A request reached a new state: the trace line, and the event for the observer.
  void Handover(std::string_view line, const DirectoryPair& pair, std::string_view fileName) const {
    Trace(line);
    if (handover) handover(RequestHandover{line, pair, fileName});
  }
};

}  // namespace korvel::relay
