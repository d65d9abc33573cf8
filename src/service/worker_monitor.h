#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event_log.h"
#include "platform/service_host.h"
#include "relay/hicol_thread.h"
#include "service/failure_log.h"

namespace korvel::service {

// Where a run sends what its worker tells.
struct MonitorOutputs {
  using Sink = std::function<void(std::string_view)>;
  // Failures that end or hamper the run (event log, console).
  Sink problems;
  // Progress lines for a person watching a console; may be empty.
  Sink traces;
  // Service runs: entries for the event log. Pass failures go there de-duplicated; start,
  // stop and hand-overs too when the settings ask for it (LOGREQUESTS). May be empty.
  std::function<void(const platform::EventEntry&)> journal;
  // Service runs: the number of queued requests of the pairs, for the status. May be empty.
  std::function<std::size_t(const std::vector<relay::DirectoryPair>&)> countQueued;
  // The time for the status's "last error"; the system's clock when empty.
  std::function<std::chrono::system_clock::time_point()> now;
};

// Watches the worker for the run that owns it. A failed start-up ends the run: the message is
// reported and a stop is posted to the run's control channel, so the service ends with a
// failure status instead of showing itself running without a worker. An error file that
// cannot be written is reported and the run goes on. Under a service manager it reports the
// worker's readiness and, after every pass, a line of status.
class WorkerMonitor final : public relay::WorkerObserver {
 public:
  using Sink = MonitorOutputs::Sink;

  // problems: where failures go (event log, console); traces: progress lines, may be empty.
  WorkerMonitor(Sink problems, Sink traces);
  explicit WorkerMonitor(MonitorOutputs outputs);

  // The channel that a failed start-up posts its stop to, and the service manager (may be
  // null) that hears of readiness and status; Detach before either goes.
  void Attach(platform::ControlChannel& channel, platform::ServiceConnection* manager = nullptr);
  void Detach();
  bool WorkerStartupFailed() const { return startupFailed_.load(); }

  void Trace(std::string_view line) override;
  void StartupFailed(const std::string& message) override;
  void ErrorFileUnwritable(const std::string& failure, const std::string& writeError) override;
  void Warning(const std::string& message) override;
  void Started(const relay::WorkerSettings& settings,
               const std::vector<relay::DirectoryPair>& pairs) override;
  void Handover(const relay::RequestHandover& handover) override;
  void PassEnded(const relay::PassReport& report) override;
  void Stopped() override;

 private:
  void Journal(const platform::EventEntry& entry);
  void Notice(std::string_view text);
  void ToManager(const std::function<platform::Status(platform::ServiceConnection&)>& report);

  MonitorOutputs outputs_;
  FailureLog failures_;
  std::mutex mutex_;
  platform::ControlChannel* channel_ = nullptr;     // guarded by mutex_
  platform::ServiceConnection* manager_ = nullptr;  // guarded by mutex_
  std::atomic<bool> startupFailed_{false};
  // The worker's own thread alone touches these.
  bool logRequests_ = false;
  std::string lastError_;
  std::string lastErrorTime_;
};

// Keeps the monitor attached to a channel (and a service manager) for the life of a scope.
class MonitorAttachment {
 public:
  MonitorAttachment(WorkerMonitor& monitor, platform::ControlChannel& channel,
                    platform::ServiceConnection* manager = nullptr)
      : monitor_(monitor) {
    monitor_.Attach(channel, manager);
  }
  ~MonitorAttachment() { monitor_.Detach(); }
  MonitorAttachment(const MonitorAttachment&) = delete;
  MonitorAttachment& operator=(const MonitorAttachment&) = delete;

 private:
  WorkerMonitor& monitor_;
};

// Texts of the reports.
std::string StartupFailureText(std::string_view message);
std::string ErrorFileUnwritableText(std::string_view failure, std::string_view writeError);
std::string StartedText(std::size_t pairs);
inline constexpr std::string_view kStoppedText = "Stopped; every child ended";

}  // namespace korvel::service
