// holclient: the command-line client of the service. All behaviour lives in the checks
// library (RunClientCommand); this file only connects it to the native platform.
#include <csignal>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "checks/client_command.h"
#include "checks/random_source.h"
#include "platform/platform.h"
#include "relay/settings.h"

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

// An interrupt or termination only raises the flag: the command then takes its request back
// (or removes its response) and ends by itself.
extern "C" void OnInterrupt(int) { gInterrupted = 1; }

std::optional<std::string> ReadStandardInput() {
  std::cin >> std::noskipws;
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (std::cin.bad()) return std::nullopt;
  return text;
}

// The directory pairs of the service's settings file, read by the service's own rules.
std::vector<korvel::checks::ExchangeDirs> SettingsPairs(korvel::platform::FileSystem& files,
                                                        const std::string& path) {
  std::vector<korvel::checks::ExchangeDirs> pairs;
  for (const korvel::relay::DirectoryPair& pair :
       korvel::relay::ReadDirectoryPairs(korvel::relay::ReadSettingsLines(files, path))) {
    pairs.push_back({pair.linkDir, pair.responseDir});
  }
  return pairs;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  korvel::platform::Platform& platform = korvel::platform::NativePlatform();
  const std::unique_ptr<korvel::checks::RandomSource> random =
      korvel::checks::MakeUnpredictableRandom();
  korvel::checks::ClientIo io{platform.files,    platform.clock, *random,
                              ReadStandardInput, std::cout,      std::cerr};
  io.interrupted = [] { return gInterrupted != 0; };
  io.readSettingsPairs = [&](const std::string& path) {
    return SettingsPairs(platform.files, path);
  };
  return korvel::checks::RunClientCommand(arguments, io);
}
