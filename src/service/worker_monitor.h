#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/service_host.h"
#include "relay/hicol_thread.h"

namespace korvel::service {

// Watches the worker for the run that owns it. A failed start-up ends the run: the message is
// reported and a stop is posted to the run's control channel, so the service ends with a
// failure status instead of showing itself running without a worker. An error file that
// cannot be written is reported and the run goes on.
class WorkerMonitor final : public relay::WorkerObserver {
 public:
  using Sink = std::function<void(std::string_view)>;

  // problems: where failures go (event log, console); traces: progress lines, may be empty.
  WorkerMonitor(Sink problems, Sink traces);

  // The channel that a failed start-up posts its stop to; Detach before the channel goes.
  void Attach(platform::ControlChannel& channel);
  void Detach();
  bool WorkerStartupFailed() const { return startupFailed_.load(); }

  void Trace(std::string_view line) override;
  void StartupFailed(const std::string& message) override;
  void ErrorFileUnwritable(const std::string& failure, const std::string& writeError) override;

 private:
  Sink problems_;
  Sink traces_;
  std::mutex mutex_;
  platform::ControlChannel* channel_ = nullptr;
  std::atomic<bool> startupFailed_{false};
};

// Keeps the monitor attached to a channel for the life of a scope.
class MonitorAttachment {
 public:
  MonitorAttachment(WorkerMonitor& monitor, platform::ControlChannel& channel) : monitor_(monitor) {
    monitor_.Attach(channel);
  }
  ~MonitorAttachment() { monitor_.Detach(); }
  MonitorAttachment(const MonitorAttachment&) = delete;
  MonitorAttachment& operator=(const MonitorAttachment&) = delete;

 private:
  WorkerMonitor& monitor_;
};

// Texts of the two reports.
std::string StartupFailureText(std::string_view message);
std::string ErrorFileUnwritableText(std::string_view failure, std::string_view writeError);

}  // namespace korvel::service
