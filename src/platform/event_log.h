#pragma once

#include <string_view>

namespace korvel::platform {

// The system's log for services (the application event log, syslog/journald).
class EventLog {
 public:
  virtual ~EventLog() = default;
  virtual void Error(std::string_view source, std::string_view text) = 0;
  virtual void Information(std::string_view source, std::string_view text) = 0;
};

}  // namespace korvel::platform
