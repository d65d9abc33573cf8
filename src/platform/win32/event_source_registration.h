#pragma once

#include <string>

#include "platform/result.h"

namespace korvel::platform::win32 {

// The key of an event source of the application event log, under HKEY_LOCAL_MACHINE.
std::string EventSourceKey(const std::string& source);

// Registers programPath, which holds the message table of the entries, as the event source's
// EventMessageFile, with the error, warning and information types as TypesSupported; the
// event viewer then shows the entries' texts.
Status AddEventSource(const std::string& source, const std::string& programPath);
// Removes the event source's key; a source that is not registered is no failure.
Status RemoveEventSource(const std::string& source);

}  // namespace korvel::platform::win32
