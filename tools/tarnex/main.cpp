// tarnex.exe stand-in: see tarnex_child.h for its arguments and directives.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tarnex/tarnex_child.h"
#include "util/paths.h"

int main(int argc, char** argv) {
  using namespace korvel;
  // Only what a child needs: started for every relayed request, it loads nothing more.
  platform::ProgramPlatform& native = platform::NativeProgramPlatform();
  tarnex::ChildHost host{
      native.files,
      native.clock,
      native.environment,
      platform::CurrentProcessId(),
      util::DirectoryPart(platform::ExecutablePath()),
      [&native](const std::string& path, std::string_view bytes, std::int32_t holdMs) {
        return tarnex::WriteHeldFile(native.clock, path, bytes, holdMs);
      }};
  return tarnex::RunChild(host, std::vector<std::string>(argv + 1, argv + argc));
}
