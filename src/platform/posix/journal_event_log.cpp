/*
 * Turns an EventEntry into systemd journal fields and sends them in one sd_journal_sendv call.
 * JournalFields builds each "NAME=value" string and skips empty values. Write points an iovec at
 * each string.
 */
#include "platform/posix/journal_event_log.h"

#include <sys/uio.h>
#include <syslog.h>
#include <systemd/sd-journal.h>

#include "platform/posix/errno_error.h"

namespace korvel::platform::posix {
namespace {

void AddField(std::vector<std::string>& fields, std::string_view name, std::string_view value) {
  // An empty value adds no field, so the parts an entry leaves empty leave no blank names in the
  // journal.
  if (value.empty()) return;
  std::string field(name);
  field += '=';
  field += value;
  fields.push_back(std::move(field));
}

int Priority(EventKind kind) {
  switch (kind) {
    case EventKind::Error:
      return LOG_ERR;
    case EventKind::Warning:
      return LOG_WARNING;
    case EventKind::Information:
      break;
  }
  return LOG_INFO;
}

}  // namespace

std::vector<std::string> JournalFields(const EventEntry& entry) {
  std::vector<std::string> fields;
  // MESSAGE is never empty: an entry without text still gets "(no text)".
  AddField(fields, "MESSAGE", entry.text.empty() ? std::string_view("(no text)") : entry.text);
  AddField(fields, "PRIORITY", std::to_string(Priority(entry.kind)));
  AddField(fields, "SYSLOG_IDENTIFIER", entry.source);
  AddField(fields, "KORVEL_REQUEST", entry.request);
  AddField(fields, "KORVEL_LINKDIR", entry.linkDir);
  AddField(fields, "KORVEL_RESPONSEDIR", entry.responseDir);
  // Zero means no system error, so ERRNO appears only for a nonzero code.
  if (entry.errorCode != 0) AddField(fields, "ERRNO", std::to_string(entry.errorCode));
  return fields;
}

Status JournalEventLog::Write(const EventEntry& entry) {
  const std::vector<std::string> fields = JournalFields(entry);
  std::vector<iovec> vectors;
  vectors.reserve(fields.size());
  for (const std::string& field : fields) {
    // The iovecs point into fields, which must outlive the send; the const_cast only fits iovec's
    // non-const base.
    vectors.push_back(iovec{const_cast<char*>(field.data()), field.size()});
  }
  const int r = sd_journal_sendv(vectors.data(), static_cast<int>(vectors.size()));
  // The call returns a negative errno, negated here; for example, -ENOMEM becomes
  // ErrnoError(ENOMEM).
  if (r < 0) return ErrnoError(-r);
  return Ok();
}

}  // namespace korvel::platform::posix
