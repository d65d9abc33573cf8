// holclient: the command-line client of the service. All behaviour lives in the checks
// library (RunClientCommand); this file only connects it to the native platform.
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "checks/client_command.h"
#include "checks/random_source.h"
#include "platform/platform.h"

namespace {

std::optional<std::string> ReadStandardInput() {
  std::cin >> std::noskipws;
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (std::cin.bad()) return std::nullopt;
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  korvel::platform::Platform& platform = korvel::platform::NativePlatform();
  const std::unique_ptr<korvel::checks::RandomSource> random =
      korvel::checks::MakeUnpredictableRandom();
  korvel::checks::ClientIo io{platform.files,    platform.clock, *random,
                              ReadStandardInput, std::cout,      std::cerr};
  return korvel::checks::RunClientCommand(arguments, io);
}
