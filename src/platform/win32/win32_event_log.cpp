/*
 * Writes one entry to the Windows application event log. It registers the entry's source, reports
 * the text together with a details string built by EventDetails, then deregisters the source.
 * Whether any detail exists decides both the message number and the count of insertion strings.
 */
#include "win32/win32_event_log.h"

#include <string>

#include "win32/win32_api.h"
#include "win32/win32_error.h"

namespace korvel::platform::win32 {
namespace {

// Skips empty values, so a missing detail adds no "Name: " line, and joins later lines with CRLF.
void AddDetail(std::string& details, std::string_view name, std::string_view value) {
  if (value.empty()) return;
  if (!details.empty()) details += "\r\n";
  details += name;
  details += ": ";
  details += value;
}

}  // namespace

std::string EventDetails(const EventEntry& entry) {
  std::string details;
  AddDetail(details, "Request", entry.request);
  AddDetail(details, "Link directory", entry.linkDir);
  AddDetail(details, "Response directory", entry.responseDir);
  // A zero code adds nothing; 5, for example, adds "System error: 5".
  if (entry.errorCode != 0) AddDetail(details, "System error", std::to_string(entry.errorCode));
  return details;
}

Status Win32EventLog::Write(const EventEntry& entry) {
  const std::string sourceName(entry.source);
  const HANDLE log = ::RegisterEventSourceA(nullptr, sourceName.c_str());
  if (log == nullptr) return LastError();
  const std::string text(entry.text);
  const std::string details = EventDetails(entry);
  const char* strings[] = {text.c_str(), details.c_str()};
  const WORD type = entry.kind == EventKind::Error     ? EVENTLOG_ERROR_TYPE
                    : entry.kind == EventKind::Warning ? EVENTLOG_WARNING_TYPE
                                                       : EVENTLOG_INFORMATION_TYPE;
  // With no details it uses message 1 and one string, otherwise message 2 and both strings.
  const DWORD id = details.empty() ? kMessageText : kMessageTextWithDetails;
  const WORD count = details.empty() ? 1 : 2;
  const BOOL reported = ::ReportEventA(log, type, 0, id, nullptr, count, 0, strings, nullptr);
  // LastError is taken before DeregisterEventSource, which could otherwise replace the thread's
  // last error.
  const Status outcome = reported ? Ok() : Status(LastError());
  ::DeregisterEventSource(log);
  return outcome;
}

}  // namespace korvel::platform::win32
