#pragma once

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "relay/hicol_thread.h"
#include "relay/pacer.h"
#include "relay/relay_context.h"

namespace korvel::relay {

// The worker's body and state: start-up, the cycle of passes over the directory pairs, and
// the shut-down work. THicolThread runs Execute on its own thread; tests call it directly.
class Worker {
 public:
  Worker(platform::Platform& platform, WorkerOptions options);

  // The body: returns after the shut-down work, or at once after a start-up failure.
  void Execute();
  // Asks the body to leave its cycle before the next pass.
  void Terminate() { terminateRequested_.store(true); }
  // Asks the body to leave its cycle without the shut-down work: the system shuts down and
  // the process ends with it. What was in flight is answered at the next start.
  void Abandon() {
    abandoned_.store(true);
    terminateRequested_.store(true);
  }
  bool TerminateRequested() const { return terminateRequested_.load(); }

  const WorkerSettings& settings() const { return settings_; }
  const std::vector<DirectoryPair>& pairs() const { return pairs_; }
  RunningTable& running() { return running_; }
  std::vector<PendingPublication>& pending() { return pending_; }

  // The steps of one start, one pass and the shut-down, each usable on its own.
  void LoadSettings();
  void RunPass();
  void ShutDownWork();
  void KillAllClients();
  void SweepPsiStores();

 // What the relay steps work with, bound to this worker.
  RelayContext Context();

 private:
  void Recover();
  void ReportFailure(const std::string& message);
  void ReportPassEnd(const std::string* failure, int failureCode);
  void Trace(std::string_view line);

  Pacer pacer_;
  platform::Platform platform_;  // the caller's, with every pause going through pacer_
  WorkerOptions options_;
  std::atomic<bool> terminateRequested_{false};
  std::atomic<bool> abandoned_{false};

  WorkerSettings settings_;
  std::vector<DirectoryPair> pairs_;
  RunningTable running_;
  std::vector<PendingPublication> pending_;
  std::set<std::string> setAside_;
  checks::KeyStore keys_;
  // The latest failure of one request in the current pass, with its error number.
  std::optional<std::string> requestFailure_;
  int requestFailureCode_ = 0;
};

}  // namespace korvel::relay
