#include "service/worker_monitor.h"

#include <utility>

namespace korvel::service {

std::string StartupFailureText(std::string_view message) {
  return "Service failed on start: " + std::string(message);
}

std::string ErrorFileUnwritableText(std::string_view failure, std::string_view writeError) {
  return "The error file could not be written (" + std::string(writeError) +
         "); the failure to be recorded was: " + std::string(failure);
}

WorkerMonitor::WorkerMonitor(Sink problems, Sink traces)
    : problems_(std::move(problems)), traces_(std::move(traces)) {}

void WorkerMonitor::Attach(platform::ControlChannel& channel) {
  std::lock_guard lock(mutex_);
  channel_ = &channel;
}

void WorkerMonitor::Detach() {
  std::lock_guard lock(mutex_);
  channel_ = nullptr;
}

void WorkerMonitor::Trace(std::string_view line) {
  if (traces_) traces_(line);
}

void WorkerMonitor::StartupFailed(const std::string& message) {
  problems_(StartupFailureText(message));
  startupFailed_.store(true);
  std::lock_guard lock(mutex_);
  if (channel_ != nullptr) channel_->Post({platform::ControlKind::Stop, 0});
}

void WorkerMonitor::ErrorFileUnwritable(const std::string& failure, const std::string& writeError) {
  problems_(ErrorFileUnwritableText(failure, writeError));
}

}  // namespace korvel::service
