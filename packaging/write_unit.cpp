// Prints the systemd unit of the packaged service: the unit that /INSTALL writes, for the
// program at the path given, with the given exchange directories writable.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/systemd_unit_file.h"
#include "util/protocol.h"

int main(int argc, char** argv) {
  using namespace korvel;
  if (argc < 2) {
    std::cerr << "usage: write_unit PROGRAM [WRITABLE-DIRECTORY...]\n";
    return 64;
  }
  const platform::ServiceDefinition definition{std::string(protocol::kServiceName),
                                               std::string(protocol::kDisplayName), argv[1],
                                               std::vector<std::string>(argv + 2, argv + argc)};
  const std::optional<std::string> text = platform::posix::UnitFileText(definition);
  if (!text) {
    std::cerr << "write_unit: a path cannot be written into a unit file\n";
    return 1;
  }
  std::cout << *text;
  return 0;
}
