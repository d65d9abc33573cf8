// The log request's reading of log4j.properties on any content, and the ordering of log files
// on any first bytes: an "OK" or "ERROR" answer, never a crash; the newest-first order is a
// permutation of the files.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "diagnostics/java_log.h"
#include "diagnostics/log_order.h"
#include "support/memory_file_system.h"
#include "platform/clock.h"

namespace {

// TickCount always answers 0 and Pause returns at once, so any waiting CollectJavaLog does costs
// the fuzz run no time.
class NoPauseClock final : public korvel::platform::Clock {
 public:
  std::uint32_t TickCount() override { return 0; }
  void Pause(std::int32_t) override {}
};

// Get answers "/lib/" for HICOL_LIB_PATH and the empty text for every other name, which sends the
// log request to the directory where the properties file is placed below; Set succeeds without
// storing anything.
class FixedEnvironment final : public korvel::platform::ProcessEnvironment {
 public:
  std::string Get(const std::string& name) override {
    return name == "HICOL_LIB_PATH" ? "/lib/" : "";
  }
  korvel::platform::Status Set(const std::string&, const std::string&) override {
    return korvel::platform::Ok();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // The byte cap is drawn first, and the key/path pairs next, so that whatever bytes remain become
  // the properties file's content.
  const std::size_t cap = input.ConsumeIntegralInRange<std::size_t>(1, 4096);
  korvel::testing::MemoryFileSystem files;
  std::vector<korvel::diagnostics::KeyedLogFile> keyed;
  // Up to eight log files, each with a time key built from up to 64 characters and a path of up to
  // 32.
  for (int i = input.ConsumeIntegralInRange(0, 8); i > 0; --i) {
    keyed.push_back({korvel::diagnostics::TimeKey(input.ConsumeRandomLengthString(64)),
                     input.ConsumeRandomLengthString(32)});
  }
  files.AddDirectories("/lib/");
  files.AddFile("/lib/log4j.properties", input.ConsumeRemainingBytesAsString());

  NoPauseClock clock;
  FixedEnvironment environment;
  const std::string answer = korvel::diagnostics::CollectJavaLog(files, clock, environment, 0, cap);
  if (answer.rfind("OK\r\n", 0) != 0 && answer.rfind("ERROR\r\n", 0) != 0) std::abort();
  // A properties file longer than the cap must come back as an ERROR answer; with cap 10 and a
  // 11-byte file, an OK answer aborts.
  if (files.Content("/lib/log4j.properties").value_or("").size() > cap && answer.rfind("ERROR\r\n", 0) != 0) {
    std::abort();
  }

  std::vector<std::string> paths;
  for (const auto& file : keyed) {
    // TimeKey cuts any text to at most 17 characters, even from 64 characters of input.
    if (file.timeKey.size() > 17) std::abort();
    paths.push_back(file.path);
  }
  std::vector<std::string> ordered = korvel::diagnostics::OrderNewestFirst(keyed);
  // Sorting both lists compares them as multisets, so the check passes only if OrderNewestFirst
  // neither drops, adds nor alters a path; duplicate paths must appear as often as they were
  // given.
  std::sort(paths.begin(), paths.end());
  std::sort(ordered.begin(), ordered.end());
  if (ordered != paths) std::abort();
  return 0;
}
