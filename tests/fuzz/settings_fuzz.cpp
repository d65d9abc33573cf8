// The settings file's reading on any text: directory pairs and worker settings come out
// well formed whatever the lines hold, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "relay/settings.h"
#include "util/text.h"

namespace {

bool EndsWithDelimiter(const std::string& dir) {
  return !dir.empty() && dir.back() == korvel::platform::kPathDelimiter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = korvel::util::SplitLines(text);

  const std::vector<korvel::relay::DirectoryPair> pairs = korvel::relay::ReadDirectoryPairs(lines);
  if (pairs.empty()) std::abort();  // the unsuffixed pair is always there
  for (const auto& pair : pairs) {
    if (!EndsWithDelimiter(pair.linkDir) || !EndsWithDelimiter(pair.responseDir)) std::abort();
    if (pair.linkControlDir.rfind(pair.linkDir, 0) != 0 ||
        pair.responseControlDir.rfind(pair.responseDir, 0) != 0) {
      std::abort();
    }
  }

  const korvel::relay::WorkerSettings settings = korvel::relay::ReadWorkerSettings(lines);
  // Byte caps are never zero: a read of nothing would refuse every request.
  if (settings.maxRequestBytes == 0 || settings.maxLogBytes == 0 ||
      settings.maxResponseBytes == 0) {
    std::abort();
  }
  return 0;
}
