/*
 * Runs the relay worker. Execute loads the settings once and repeats passes over the directory
 * pairs until termination is asked for, then does the shut-down work unless the worker was
 * abandoned. Each pass runs promotion, dispatch, completion checks and a store sweep for every
 * pair, with configured pauses between them, and every pause goes through pacer_. The relay steps
 * reach the worker's state through the RelayContext that Context builds, whose callbacks feed
 * tracing, failure reports and hand-overs to the optional observer. Failures go to the error file,
 * and a failed pass is reported while the cycle goes on.
 */
#include "relay/worker.h"

#include "host/child_processes.h"
#include "host/environment_publication.h"
#include "host/store_sweep.h"
#include "relay/completion.h"
#include "relay/dispatch.h"
#include "relay/exposure_warnings.h"
#include "relay/intake.h"
#include "relay/recovery.h"
#include "util/error.h"
#include "util/file_text.h"
#include "util/paths.h"
#include "util/protocol.h"
#include "util/text.h"

namespace korvel::relay {
// pacer_ is declared before platform_, so it is built first and platform_ can take a clock whose
// pauses go through it.
Worker::Worker(platform::Platform& platform, WorkerOptions options)
    : pacer_(platform.clock),
      platform_(WithClock(platform, pacer_)),
      options_(std::move(options)) {}

// Bundles references to the worker's state with three callbacks, so a context is usable only while
// this worker exists.
RelayContext Worker::Context() {
  return RelayContext{platform_,
                      settings_,
                      pairs_,
                      options_.home,
                      running_,
                      pending_,
                      setAside_,
                      keys_,
                      [this](std::string_view line) { Trace(line); },
                      [this](const std::string& message, int code) {
                        ReportFailure(message);
                        // The pass goes on; its end reports the failure as the pass's latest.
                        requestFailure_ = message;
                        requestFailureCode_ = code;
                      },
                      [this](const RequestHandover& handover) {
                        if (options_.observer != nullptr) options_.observer->Handover(handover);
                      }};
}

void Worker::Trace(std::string_view line) {
  if (options_.observer != nullptr) options_.observer->Trace(line);
}

void Worker::Execute() {
  // started tells a start-up failure, which goes to the observer's StartupFailed, apart from a
  // failure in the shut-down work.
  bool started = false;
  try {
    LoadSettings();
    started = true;
    while (!TerminateRequested()) {
      try {
        // The per-request failure is reset before each pass, so the end report names only this
        // pass's latest failure.
        requestFailure_.reset();
        requestFailureCode_ = 0;
        RunPass();
        ReportPassEnd(requestFailure_ ? &*requestFailure_ : nullptr, requestFailureCode_);
      } catch (...) {
        const std::string message = CurrentFailureMessage();
        Trace("pass failed: " + message);
        ReportFailure(message);
        ReportPassEnd(&message, CurrentFailureCode());
      }
    }
    // After Abandon, requests in flight are left untouched; Recover in the next LoadSettings
    // answers them.
    if (!abandoned_.load()) ShutDownWork();
  } catch (...) {
    const std::string message = CurrentFailureMessage();
    // Only LoadSettings or ShutDownWork can reach here, since passes catch their own failures.
    Trace((started ? "shut-down failed: " : "start-up failed: ") + message);
    ReportFailure(message);
    if (!started && options_.observer != nullptr) options_.observer->StartupFailed(message);
  }
}

// The error file holds the latest failure only. When it cannot be written, the failure is
// handed to the observer instead and the worker carries on.
void Worker::ReportFailure(const std::string& message) {
  const std::string path = options_.home.stateDir + std::string(protocol::kErrorFileName);
  try {
    util::WriteFileText(platform_.files, path, message);
  } catch (...) {
    const std::string writeError = CurrentFailureMessage();
    if (options_.observer != nullptr) options_.observer->ErrorFileUnwritable(message, writeError);
  }
}

void Worker::ReportPassEnd(const std::string* failure, int failureCode) {
  if (options_.observer == nullptr) return;
  // The report refers to pairs_ and running_ directly, so the observer sees them as they are
  // during this call.
  options_.observer->PassEnded(
      PassReport{pairs_, running_, platform_.clock.TickCount(), failure, failureCode});
}

void Worker::LoadSettings() {
  // pairs_ is cleared first, so a failed read leaves no pairs from an earlier load.
  pairs_.clear();
  std::vector<std::string> lines;
  try {
    lines = ReadSettingsLines(platform_.files, options_.home.settingsPath);
  } catch (...) {
    // No pairs to recover: every child still ends, and the stores go.
    KillAllClients();
    SweepPsiStores();
    throw;
  }
  // Environment entries come first: everything after may rely on them.
  const std::unique_ptr<platform::MachineEnvironment> machine =
      options_.openMachineEnvironment(ReadWorkerSettings(lines).environmentStore);
  host::ApplyEnvironmentEntries(lines, *machine, platform_.environment);
  pairs_ = ReadDirectoryPairs(lines);
  settings_ = ReadWorkerSettings(lines);
  // The directories are watched only when wakeOnChange is on, and ShutDownWork stops the watch.
  if (settings_.wakeOnChange) pacer_.Watch(options_.openChangeWatch, WatchedDirectories(pairs_));

  // A warning, not a failure: the relay still serves these directories as well as it can.
  for (const std::string& warning : ExposureWarnings(pairs_, settings_.useControlFile)) {
    Trace("warning: " + warning);
    if (options_.observer != nullptr) options_.observer->Warning(warning);
  }
  // Recovery runs after pairs_ and settings_ are set, because it answers requests in these
  // directories that an earlier run left in flight.
  Recover();
  Trace("started with " + std::to_string(pairs_.size()) + " directory pair(s)");
  if (options_.observer != nullptr) options_.observer->Started(settings_, pairs_);
}

void Worker::RunPass() {
  const RelayContext context = Context();
  // The pairs stay fixed for the life of one start, so the count is read once.
  const std::size_t count = pairs_.size();
  pacer_.BeginPass();
  for (std::size_t i = 0; i < count; ++i) {
    PromoteRequests(context, pairs_[i]);
    platform_.clock.Pause(settings_.fileInterval);
    DispatchRequests(context, i);
    platform_.clock.Pause(settings_.stepPause);
    CheckRunningRequests(context, i);
    platform_.clock.Pause(settings_.stepPause);
    // The sweep runs once per pair within each pass.
    SweepPsiStores();
    platform_.clock.Pause(settings_.stepPause);
  }
}

void Worker::ShutDownWork() {
  Recover();
  pacer_.StopWatching();
  // The pairs are cleared only after Recover, which still needs them to answer taken requests.
  pairs_.clear();
  Trace("stopped");
  if (options_.observer != nullptr) options_.observer->Stopped();
}

void Worker::KillAllClients() {
  // Every client process is killed first, then each started row's process is released; rows that
  // never started hold no process.
  host::KillAllClientProcesses(platform_.processes);
  for (const auto& row : running_) {
    if (row.started) platform_.processes.Release(row.runningPid);
  }
  // Emptied so that no later step looks for children that are gone.
  running_.clear();
}

void Worker::SweepPsiStores() {
  host::SweepPsiStores(platform_.files, platform_.clock, options_.home.stateDir,
                       RunningPidTexts(running_), settings_.scanPause);
}

// Every request in flight gets its answer: complete raw responses are staged while their
// children still run, then every child ends, then each taken request is answered.
void Worker::Recover() {
  const RelayContext context = Context();
  StageCompleteAnswers(context);
  KillAllClients();
  // running_ is empty by now, so the sweep receives no running process ids.
  SweepPsiStores();
  AnswerTakenRequests(context);
  ClearLeftovers(context);
}

}  // namespace korvel::relay
