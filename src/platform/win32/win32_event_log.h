#pragma once

#include "platform/event_log.h"
#include "win32/win32_backend_only.h"

namespace korvel::platform::win32 {

// Entries of the Windows application event log, one registration of the source per entry.
class Win32EventLog final : public EventLog {
 public:
  void Error(std::string_view source, std::string_view text) override;
  void Information(std::string_view source, std::string_view text) override;
};

}  // namespace korvel::platform::win32
