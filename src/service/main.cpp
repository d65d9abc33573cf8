// korvelholsvc: the Korvel HIC Online relay service and its installer.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/service_host.h"
#include "service/hicol_worker.h"
#include "service/program.h"

int main(int argc, char** argv) {
  using namespace korvel;
  // The arguments leave out argv[0], the program name, as RunProgram expects.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  platform::Platform& platform = platform::NativePlatform();
  const std::unique_ptr<platform::ServiceHost> host = platform::NativeServiceHost();
  const std::string executablePath = platform::ExecutablePath();
  // The factory captures main's locals by reference; it is called only inside RunProgram, while
  // they live.
  const service::ProgramSetting setting{
      *host, platform.events, platform.files, executablePath,
      [&](relay::WorkerObserver& observer, const relay::ServiceHome& home) {
        // The options hold the observer by pointer, not as a copy.
        return service::StartHicolWorker(platform, relay::WorkerOptions{home, &observer});
      }};
  return service::RunProgram(arguments, setting);
}
