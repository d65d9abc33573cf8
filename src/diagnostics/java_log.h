#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "util/file_text.h"

namespace korvel::diagnostics {

// The answer to a log request: "OK\r\n" followed by the HIC Online Java library's log files,
// newest first, found through the library's log4j settings in the directory named by
// HICOL_LIB_PATH; or "ERROR\r\n" followed by the reason. Pauses scanPauseMs for every log
// file the listing returns. Never throws.
//
// The log files together are read only up to maxBytes (and so is the properties file): past
// that the answer is "ERROR\r\nCannot open file ..." naming the file that went over.
std::string CollectJavaLog(platform::FileSystem& files, platform::Clock& clock,
                           platform::ProcessEnvironment& environment, std::int32_t scanPauseMs,
                           std::uint64_t maxBytes = util::kDefaultMaxFileBytes);

}  // namespace korvel::diagnostics
