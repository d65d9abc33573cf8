#include "win32/win32_event_log.h"

#include <string>

#include "win32/win32_api.h"

namespace korvel::platform::win32 {
namespace {

void Report(WORD type, std::string_view source, std::string_view text) {
  const std::string sourceName(source);
  const HANDLE log = ::RegisterEventSourceA(nullptr, sourceName.c_str());
  if (log == nullptr) return;  // nowhere to report that the report failed
  const std::string message(text);
  const char* strings[] = {message.c_str()};
  ::ReportEventA(log, type, 0, 0, nullptr, 1, 0, strings, nullptr);
  ::DeregisterEventSource(log);
}

}  // namespace

void Win32EventLog::Error(std::string_view source, std::string_view text) {
  Report(EVENTLOG_ERROR_TYPE, source, text);
}

void Win32EventLog::Information(std::string_view source, std::string_view text) {
  Report(EVENTLOG_INFORMATION_TYPE, source, text);
}

}  // namespace korvel::platform::win32
