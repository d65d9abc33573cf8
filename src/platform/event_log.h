#pragma once

#include <string_view>

#include "platform/result.h"

namespace korvel::platform {

enum class EventKind { Error, Warning, Information };

// One entry of the system's log for services. Besides its text an entry may name the request
// and the directory pair it concerns and the system's error number behind it; the journal
// keeps them as fields of their own, the application event log as further insertion strings.
struct EventEntry {
  EventKind kind = EventKind::Error;
  std::string_view source;  // the service's name, or the program's where there is no service
  std::string_view text;
  std::string_view request;  // the request's file name; empty when the entry concerns none
  std::string_view linkDir;  // the directory pair concerned; both empty when none
  std::string_view responseDir;
  int errorCode = 0;  // the system's error number; 0 when there is none
};

// An entry with a text alone.
inline EventEntry TextEntry(EventKind kind, std::string_view source, std::string_view text) {
  EventEntry entry;
  entry.kind = kind;
  entry.source = source;
  entry.text = text;
  return entry;
}

// The system's log for services (the application event log, the systemd journal).
class EventLog {
 public:
  virtual ~EventLog() = default;
  virtual Status Write(const EventEntry& entry) = 0;

  // An entry that cannot be written has nowhere else to go: these two ignore the failure.
  void Error(std::string_view source, std::string_view text) {
    IgnoreFailure(Write(TextEntry(EventKind::Error, source, text)));
  }
  void Information(std::string_view source, std::string_view text) {
    IgnoreFailure(Write(TextEntry(EventKind::Information, source, text)));
  }
};

}  // namespace korvel::platform
