#pragma once

#include <string>

#include "platform/event_log.h"
#include "win32/win32_backend_only.h"

namespace korvel::platform::win32 {

// Numbers of the entries in the program's message table (korvel_messages.mc).
inline constexpr unsigned long kMessageText = 1;             // "%1"
inline constexpr unsigned long kMessageTextWithDetails = 2;  // "%1", a blank line, "%2"

// Entries of the Windows application event log, one registration of the source per entry.
// The text is the first insertion string; the request, the directory pair and the system's
// error number, where an entry has them, make the second.
class Win32EventLog final : public EventLog {
 public:
  Status Write(const EventEntry& entry) override;
};

// The second insertion string: one "Name: value" line for each detail the entry has; empty
// when it has none.
std::string EventDetails(const EventEntry& entry);

}  // namespace korvel::platform::win32
