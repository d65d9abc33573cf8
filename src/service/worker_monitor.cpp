/*
 * Receives the worker's events and routes them to the outputs. Problems always go to the problems
 * sink, journal entries and notices go out only where a journal is set, and readiness and status
 * go to the service manager while one is attached. Pass failures pass through a FailureLog that
 * writes into the same journal, and the last error is kept with its UTC time for the status line.
 * Attach and Detach swap the channel and manager under the mutex, which is also held while
 * reporting, so a report never reaches a connection being detached.
 */
#include "service/worker_monitor.h"

#include <utility>

#include "service/service_status.h"
#include "util/protocol.h"
#include "util/time_text.h"

namespace korvel::service {

std::string StartupFailureText(std::string_view message) {
  return "Service failed on start: " + std::string(message);
}

std::string ErrorFileUnwritableText(std::string_view failure, std::string_view writeError) {
  return "The error file could not be written (" + std::string(writeError) +
         "); the failure to be recorded was: " + std::string(failure);
}

std::string StartedText(std::size_t pairs) {
  return "Started; serving " + std::to_string(pairs) +
         (pairs == 1 ? " directory pair" : " directory pairs");
}

// The console form sets only problems and traces; the other three outputs stay empty.
WorkerMonitor::WorkerMonitor(Sink problems, Sink traces)
    : WorkerMonitor(MonitorOutputs{std::move(problems), std::move(traces), {}, {}, {}}) {}

WorkerMonitor::WorkerMonitor(MonitorOutputs outputs)
    : outputs_(std::move(outputs)),
      failures_([this](const platform::EventEntry& entry) { Journal(entry); }) {}

void WorkerMonitor::Attach(platform::ControlChannel& channel,
                           platform::ServiceConnection* manager) {
  std::lock_guard lock(mutex_);
  channel_ = &channel;
  manager_ = manager;
}

void WorkerMonitor::Detach() {
  std::lock_guard lock(mutex_);
  channel_ = nullptr;
  manager_ = nullptr;
}

void WorkerMonitor::Trace(std::string_view line) {
  if (outputs_.traces) outputs_.traces(line);
}

void WorkerMonitor::StartupFailed(const std::string& message) {
  // The problem is written and the flag set before the stop is posted, so the run that handles
  // that stop already sees the failure and exits with 1.
  outputs_.problems(StartupFailureText(message));
  startupFailed_.store(true);
  std::lock_guard lock(mutex_);
  // With no channel attached, no stop is posted, and the failure shows only in the flag and the
  // problem output.
  if (channel_ != nullptr) channel_->Post({platform::ControlKind::Stop, 0});
}

void WorkerMonitor::ErrorFileUnwritable(const std::string& failure, const std::string& writeError) {
  outputs_.problems(ErrorFileUnwritableText(failure, writeError));
}

// A warning goes to the event log and, in a console run, to the console: an administrator
// looking at either should see it.
void WorkerMonitor::Warning(const std::string& message) {
  Journal(platform::TextEntry(platform::EventKind::Warning, protocol::kServiceName, message));
  // With a journal set, the warning is written only there; the problems sink is the fallback.
  if (!outputs_.journal) outputs_.problems(message);
}

void WorkerMonitor::Started(const relay::WorkerSettings& settings,
                            const std::vector<relay::DirectoryPair>& pairs) {
  // This flag gates both Handover and the stopped notice.
  logRequests_ = settings.logRequests;
  if (logRequests_) Notice(StartedText(pairs.size()));
  // Readiness is reported whether or not requests are logged; with no manager attached, ToManager
  // does nothing.
  ToManager([](platform::ServiceConnection& manager) { return manager.ReportReady(); });
}

void WorkerMonitor::Handover(const relay::RequestHandover& handover) {
  if (!logRequests_) return;
  platform::EventEntry entry =
      platform::TextEntry(platform::EventKind::Information, protocol::kServiceName, handover.line);
  entry.request = handover.fileName;
  entry.linkDir = handover.pair.linkDir;
  entry.responseDir = handover.pair.responseDir;
  Journal(entry);
}

void WorkerMonitor::PassEnded(const relay::PassReport& report) {
  if (report.failure != nullptr) {
    // Each failing pass feeds the run counter, so the same message on consecutive passes is
    // written only once.
    failures_.Failed(*report.failure, report.failureCode);
    lastError_ = *report.failure;
    lastErrorTime_ =
        util::UtcTimeText(outputs_.now ? outputs_.now() : std::chrono::system_clock::now());
  } else {
    failures_.Cleared();
  }
  bool hasManager = false;
  {
    std::lock_guard lock(mutex_);
    // Only the presence of a manager is read here. ToManager locks and checks again, so a Detach
    // in between only drops this report.
    hasManager = manager_ != nullptr;
  }
  if (!hasManager) return;  // counting the queue is for the status alone
  StatusFacts facts = ChildFacts(report);
  // The queue count is filled only where the outputs provide one; otherwise it stays 0.
  if (outputs_.countQueued) facts.queued = outputs_.countQueued(report.pairs);
  facts.lastError = lastError_;
  facts.lastErrorTime = lastErrorTime_;
  const std::string text = StatusText(facts);
  ToManager([&](platform::ServiceConnection& manager) { return manager.ReportActivity(text); });
}

void WorkerMonitor::Stopped() {
  // Close comes before the notice, so a still-open run of repeats is counted in the journal ahead
  // of the stopped text.
  failures_.Close();
  if (logRequests_) Notice(kStoppedText);
}

void WorkerMonitor::Journal(const platform::EventEntry& entry) {
  if (outputs_.journal) outputs_.journal(entry);
}

void WorkerMonitor::Notice(std::string_view text) {
  Journal(platform::TextEntry(platform::EventKind::Information, protocol::kServiceName, text));
}

// A report that fails is of no consequence to the relay; the next pass reports again.
void WorkerMonitor::ToManager(
    const std::function<platform::Status(platform::ServiceConnection&)>& report) {
  std::lock_guard lock(mutex_);
  if (manager_ != nullptr) platform::IgnoreFailure(report(*manager_));
}

}  // namespace korvel::service
