#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace korvel::checks {

// The client's side of the file exchange with the service, for one request name. Directory
// paths end with the path delimiter; their control directories are dir + "control" +
// delimiter.
struct ExchangeDirs {
  std::string link;
  std::string response;
};

// Extension of the temporary file that a request is written to when it is dropped without a
// control marker; no scan of the service matches it.
inline constexpr std::string_view kPartialRequestExt = ".hlf.part";

std::string ControlDirOf(const std::string& dir);

// Removes a published response of this name and its marker left behind by an earlier
// request, so that it cannot be taken for the answer to the next one.
void RemoveResponse(platform::FileSystem& files, const ExchangeDirs& dirs, const std::string& name);

// Makes the request visible to the service as L/name.hlf. With markers: writes the request
// file, then the empty marker LC/name.hlf (creating the control directory when missing).
// Without: writes L/name.hlf.part and renames it to L/name.hlf, so that the request file
// appears complete. Raises korvel::Error when a request of this name is already waiting or
// taken in L (name.hlf, .hlq or .hlt) or a file cannot be written or renamed.
void DropRequest(platform::FileSystem& files, const ExchangeDirs& dirs, const std::string& name,
                 std::string_view text, bool useMarkers);

// Takes back a dropped request that the service has not picked up yet: the marker (with
// markers) must still be there to delete, and L/name.hlf must still be there to rename away.
// True when the request was withdrawn.
bool WithdrawRequest(platform::FileSystem& files, const ExchangeDirs& dirs, const std::string& name,
                     bool useMarkers);

// Waits for the published response R/name.resp, polling every pollMs through the clock, at
// most timeoutMs in all. With markers the response counts once RC/name.resp exists; without,
// once R/name.resp can be read. The response text, or nothing on time-out.
std::optional<std::string> AwaitResponse(platform::FileSystem& files, platform::Clock& clock,
                                         const ExchangeDirs& dirs, const std::string& name,
                                         bool useMarkers, std::int64_t timeoutMs,
                                         std::int32_t pollMs);

}  // namespace korvel::checks
