#pragma once

#include "platform/event_log.h"

namespace korvel::platform::posix {

// Entries go to syslog under the given source name; journald collects them.
class SyslogEventLog final : public EventLog {
 public:
  void Error(std::string_view source, std::string_view text) override;
  void Information(std::string_view source, std::string_view text) override;
};

}  // namespace korvel::platform::posix
