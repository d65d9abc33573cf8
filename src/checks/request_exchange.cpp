/*
 * Implements the client's half of the file exchange with the service, all keyed by one request
 * name plus a protocol extension. RemoveResponse clears a stale answer so it cannot be taken for
 * the next one, which puts it before DropRequest. DropRequest publishes the request in the link
 * directory, and WithdrawRequest tries to take it back before the service does. AwaitResponse
 * polls the response directory until an answer appears or the time runs out. With markers, each
 * file counts as ready only once an empty file of the same name exists in that directory's control
 * subdirectory.
 */
#include "checks/request_exchange.h"

#include <algorithm>

#include "platform/platform.h"
#include "util/error.h"
#include "util/file_text.h"
#include "util/protocol.h"

namespace korvel::checks {
namespace {

std::string WithExt(const std::string& name, std::string_view ext) {
  return name + std::string(ext);
}

}  // namespace

// dir must already end with the delimiter, so "/x/L/" becomes "/x/L/control/".
std::string ControlDirOf(const std::string& dir) {
  return dir + std::string(protocol::kControlDirName) + platform::kPathDelimiter;
}

void RemoveResponse(platform::FileSystem& files, const ExchangeDirs& dirs,
                    const std::string& name) {
  const std::string fileName = WithExt(name, protocol::kPublishedResponseExt);
  // Both removals ignore failure, because usually neither the old response nor its marker is
  // there.
  platform::IgnoreFailure(files.RemoveFile(dirs.response + fileName));
  platform::IgnoreFailure(files.RemoveFile(ControlDirOf(dirs.response) + fileName));
}

void DropRequest(platform::FileSystem& files, const ExchangeDirs& dirs, const std::string& name,
                 std::string_view text, bool useMarkers) {
  // All three extensions are checked, so a request the service has already queued or taken also
  // blocks a second drop of the same name.
  for (std::string_view ext : {protocol::kRequestExt, protocol::kQueuedExt, protocol::kTakenExt}) {
    if (files.FileExists(dirs.link + WithExt(name, ext))) {
      throw Error("A request named \"" + name + "\" is already waiting in \"" + dirs.link + "\"");
    }
  }
  const std::string requestPath = dirs.link + WithExt(name, protocol::kRequestExt);
  if (useMarkers) {
    // The request file comes first: the service waits for the marker, and a marker written earlier
    // could let it read a half-written request.
    util::WriteFileText(files, requestPath, text);
    // The marker tells the service that the request file is complete.
    util::WriteFileText(files, ControlDirOf(dirs.link) + WithExt(name, protocol::kRequestExt), "");
    return;
  }
  const std::string partialPath = dirs.link + WithExt(name, kPartialRequestExt);
  util::WriteFileText(files, partialPath, text);
  // On a failed rename the partial file is removed so that it does not linger; no service scan
  // would ever pick it up.
  if (files.Rename(partialPath, requestPath).failed()) {
    platform::IgnoreFailure(files.RemoveFile(partialPath));
    throw Error("Cannot rename \"" + partialPath + "\" to \"" + requestPath + "\"");
  }
}

bool WithdrawRequest(platform::FileSystem& files, const ExchangeDirs& dirs, const std::string& name,
                     bool useMarkers) {
  const std::string requestPath = dirs.link + WithExt(name, protocol::kRequestExt);
  // Once the marker is gone the service has seen the request.
  if (useMarkers &&
      files.RemoveFile(ControlDirOf(dirs.link) + WithExt(name, protocol::kRequestExt)).failed()) {
    // A failed marker removal means the request is no longer the client's to withdraw.
    return false;
  }
  // A rename is the one step that the service and this client cannot both win.
  const std::string partialPath = dirs.link + WithExt(name, kPartialRequestExt);
  // The rename fails when the service has already moved or taken the request file, and that counts
  // as not withdrawn.
  if (files.Rename(requestPath, partialPath).failed()) return false;
  platform::IgnoreFailure(files.RemoveFile(partialPath));
  return true;
}

std::optional<std::string> AwaitResponse(platform::FileSystem& files, platform::Clock& clock,
                                         const ExchangeDirs& dirs, const std::string& name,
                                         bool useMarkers, std::int64_t timeoutMs,
                                         std::int32_t pollMs) {
  const std::string fileName = WithExt(name, protocol::kPublishedResponseExt);
  const std::string responsePath = dirs.response + fileName;
  const std::string markerPath = ControlDirOf(dirs.response) + fileName;
  // Ticks are 32-bit and unsigned, so elapsed time is taken as a wrapped difference below.
  const std::uint32_t startTick = clock.TickCount();
  while (true) {
    if (!useMarkers || files.FileExists(markerPath)) {
      platform::Result<std::string> response = files.ReadWholeFile(responsePath);
      // A response that cannot be read yet, because it is missing or still being written, just
      // leads to another poll.
      if (response.ok()) return std::move(response).value();
    }
    // Tick differences stay right across the wrap of the tick count.
    const std::int64_t waited = static_cast<std::uint32_t>(clock.TickCount() - startTick);
    if (waited >= timeoutMs) return std::nullopt;
    // The pause is capped at the time left, so the total wait does not overshoot: with a timeout
    // of 1000, a poll of 300 and 900 already waited, it pauses 100.
    const std::int64_t pause = std::min<std::int64_t>(pollMs, timeoutMs - waited);
    // At least 1 ms, so a zero or negative pollMs cannot turn the loop into a busy spin.
    clock.Pause(static_cast<std::int32_t>(std::max<std::int64_t>(pause, 1)));
  }
}

}  // namespace korvel::checks
