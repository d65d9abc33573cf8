#pragma once

#include <string>
#include <vector>

#include "platform/event_log.h"

namespace korvel::platform::posix {

// Entries go to the systemd journal through sd_journal_send: the source as
// SYSLOG_IDENTIFIER, the request as KORVEL_REQUEST, the directory pair as KORVEL_LINKDIR and
// KORVEL_RESPONSEDIR, the system's error number as ERRNO.
class JournalEventLog final : public EventLog {
 public:
  Status Write(const EventEntry& entry) override;
};

// The journal fields of an entry, each "NAME=value".
std::vector<std::string> JournalFields(const EventEntry& entry);

}  // namespace korvel::platform::posix
