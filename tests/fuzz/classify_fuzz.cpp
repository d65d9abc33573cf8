// ClassifyRequest on any request and key file: always one of the results, never a crash;
// a key replacement stores the request's lines with CR LF.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "checks/request_classifier.h"
#include "support/memory_file_system.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  korvel::testing::MemoryFileSystem files;
  const bool withKeyFile = input.ConsumeBool();
  const std::string keyFile = input.ConsumeRandomLengthString();
  const std::string request = input.ConsumeRemainingBytesAsString();
  files.AddDirectories("/svc/");
  if (withKeyFile) files.AddFile("/svc/cc.dat", keyFile);
  files.AddFile("/link/X.hlt", request);

  const std::string result = korvel::checks::ClassifyRequest(files, "/svc/", "/link/X.hlt");
  const bool known = result == "ok" || result == "javalog" || result == "rekey" ||
                     result.rfind("ERROR\r\n", 0) == 0;
  if (!known) std::abort();
  const std::optional<std::string> stored = files.Content("/svc/cc.dat");
  if (result == "rekey" &&
      stored != korvel::util::JoinLinesCrLf(korvel::util::SplitLines(request))) {
    std::abort();
  }
  if (result != "rekey" && withKeyFile && stored != keyFile) std::abort();
  return 0;
}
