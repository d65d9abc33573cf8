#include "relay/worker.h"

#include "host/child_processes.h"
#include "host/environment_publication.h"
#include "host/store_sweep.h"
#include "relay/completion.h"
#include "relay/dispatch.h"
#include "relay/intake.h"
#include "util/error.h"
#include "util/file_text.h"
#include "util/paths.h"
#include "util/protocol.h"
#include "util/text.h"

namespace korvel::relay {
Worker::Worker(platform::Platform& platform, WorkerOptions options)
    : pacer_(platform.clock),
      platform_(WithClock(platform, pacer_)),
      options_(std::move(options)),
      executableDir_(util::DirectoryPart(options_.executablePath)) {}

RelayContext Worker::Context() {
  return RelayContext{platform_,
                      settings_,
                      pairs_,
                      executableDir_,
                      running_,
                      pending_,
                      [this](std::string_view line) { Trace(line); }};
}

void Worker::Trace(std::string_view line) {
  if (options_.observer != nullptr) options_.observer->Trace(line);
}

void Worker::Execute() {
  bool started = false;
  try {
    LoadSettings();
    started = true;
    while (!TerminateRequested()) {
      try {
        RunPass();
      } catch (...) {
        const std::string message = CurrentFailureMessage();
        Trace("pass failed: " + message);
        ReportFailure(message);
      }
    }
    ShutDownWork();
  } catch (...) {
    const std::string message = CurrentFailureMessage();
    Trace((started ? "shut-down failed: " : "start-up failed: ") + message);
    ReportFailure(message);
    if (!started && options_.observer != nullptr) options_.observer->StartupFailed(message);
  }
}

// The error file holds the latest failure only. When it cannot be written, the failure is
// handed to the observer instead and the worker carries on.
void Worker::ReportFailure(const std::string& message) {
  const std::string path = executableDir_ + std::string(protocol::kErrorFileName);
  try {
    util::WriteFileText(platform_.files, path, message);
  } catch (...) {
    const std::string writeError = CurrentFailureMessage();
    if (options_.observer != nullptr) options_.observer->ErrorFileUnwritable(message, writeError);
  }
}

void Worker::LoadSettings() {
  KillAllClients();
  SweepPsiStores();
  pairs_.clear();

  const std::vector<std::string> lines =
      util::ReadFileLines(platform_.files, SettingsPath(options_.executablePath));
  // Environment entries come first: everything after may rely on them.
  const std::unique_ptr<platform::MachineEnvironment> machine =
      options_.openMachineEnvironment(ReadWorkerSettings(lines).environmentStore);
  host::ApplyEnvironmentEntries(lines, *machine, platform_.environment);
  pairs_ = ReadDirectoryPairs(lines);
  settings_ = ReadWorkerSettings(lines);
  if (settings_.wakeOnChange) pacer_.Watch(options_.openChangeWatch, WatchedDirectories(pairs_));

  CleanLeftovers();
  AdoptStagedResponses();
  Trace("started with " + std::to_string(pairs_.size()) + " directory pair(s)");
}

void Worker::RunPass() {
  const RelayContext context = Context();
  const std::size_t count = pairs_.size();
  pacer_.BeginPass();
  for (std::size_t i = 0; i < count; ++i) {
    PromoteRequests(context, pairs_[i]);
    platform_.clock.Pause(settings_.fileInterval);
    DispatchRequests(context, i);
    platform_.clock.Pause(settings_.stepPause);
    CheckRunningRequests(context, i);
    platform_.clock.Pause(settings_.stepPause);
    SweepPsiStores();
    platform_.clock.Pause(settings_.stepPause);
  }
}

void Worker::ShutDownWork() {
  KillAllClients();
  SweepPsiStores();
  CleanLeftovers();
  pacer_.StopWatching();
  pairs_.clear();
  Trace("stopped");
}

void Worker::KillAllClients() {
  host::KillAllClientProcesses(platform_.processes);
  for (const auto& row : running_) {
    if (row.started) platform_.processes.Release(row.runningPid);
  }
  running_.clear();
}

void Worker::SweepPsiStores() {
  host::SweepPsiStores(platform_.files, platform_.clock, executableDir_, RunningPidTexts(running_),
                       settings_.scanPause);
}

// Taken requests and raw responses of an earlier run have no child any more.
void Worker::CleanLeftovers() {
  for (const auto& pair : pairs_) {
    util::DeleteMatchingFiles(platform_.files, platform_.clock, pair.linkDir,
                              std::string(protocol::kTakenMask), settings_.scanPause);
    util::DeleteMatchingFiles(platform_.files, platform_.clock, pair.responseDir,
                              std::string(protocol::kRawResponseMask), settings_.scanPause);
  }
}

// A staged response left by an earlier run is an answer whose publication was cut short:
// finish it rather than leave it where it blocks every later answer of that name.
void Worker::AdoptStagedResponses() {
  for (std::size_t i = 0; i < pairs_.size(); ++i) {
    for (const auto& name : util::ScanFileNames(
             platform_.files, platform_.clock, pairs_[i].responseDir,
             "*" + std::string(protocol::kStagedResponseExt), settings_.scanPause)) {
      PendingPublication entry;
      entry.pairIndex = i;
      entry.stagedPath = pairs_[i].responseDir + name;
      entry.finalPath = util::ChangeFileExt(entry.stagedPath, protocol::kPublishedResponseExt);
      entry.needsFinalName = true;
      entry.needsMarker = settings_.useControlFile;
      pending_.push_back(entry);
    }
  }
}

}  // namespace korvel::relay
