// ClassifyRequest on any request and key file: always one of the results, never a crash;
// a key replacement stores the request's lines with CR LF.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "checks/request_classifier.h"
#include "memory_file_system.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  korvel::fuzzing::MemoryFileSystem files;
  const bool withKeyFile = input.ConsumeBool();
  const std::string keyFile = input.ConsumeRandomLengthString();
  const std::string request = input.ConsumeRemainingBytesAsString();
  if (withKeyFile) files.files["/svc/cc.dat"] = keyFile;
  files.files["/link/X.hlt"] = request;

  const std::string result = korvel::checks::ClassifyRequest(files, "/svc/", "/link/X.hlt");
  const bool known = result == "ok" || result == "javalog" || result == "rekey" ||
                     result.rfind("ERROR\r\n", 0) == 0;
  if (!known) std::abort();
  if (result == "rekey" && files.files["/svc/cc.dat"] !=
                               korvel::util::JoinLinesCrLf(korvel::util::SplitLines(request))) {
    std::abort();
  }
  if (result != "rekey" && withKeyFile && files.files["/svc/cc.dat"] != keyFile) std::abort();
  return 0;
}
