#include "platform/posix/syslog_event_log.h"

#include <syslog.h>

#include <mutex>
#include <string>

namespace korvel::platform::posix {
namespace {

void Write(int priority, std::string_view source, std::string_view text) {
  // openlog keeps the ident pointer, so the name lives as long as the process.
  static std::mutex mutex;
  static std::string ident;
  std::lock_guard lock(mutex);
  if (ident != source) {
    ident.assign(source);
    ::openlog(ident.c_str(), LOG_PID, LOG_DAEMON);
  }
  ::syslog(priority, "%.*s", static_cast<int>(text.size()), text.data());
}

}  // namespace

void SyslogEventLog::Error(std::string_view source, std::string_view text) {
  Write(LOG_ERR, source, text);
}

void SyslogEventLog::Information(std::string_view source, std::string_view text) {
  Write(LOG_INFO, source, text);
}

}  // namespace korvel::platform::posix
