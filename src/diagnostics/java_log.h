#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"

namespace korvel::diagnostics {

// The answer to a log request: "OK\r\n" followed by the HIC Online Java library's log files,
// newest first, found through the library's log4j settings in the directory named by
// HICOL_LIB_PATH; or "ERROR\r\n" followed by the reason. Pauses scanPauseMs for every log
// file the listing returns. Never throws.
std::string CollectJavaLog(platform::FileSystem& files, platform::Clock& clock,
                           platform::ProcessEnvironment& environment, std::int32_t scanPauseMs);

}  // namespace korvel::diagnostics
