#include <iostream>

#include "platform/held_file.h"
#include "tarnex/tarnex_child.h"

namespace korvel::tarnex {

bool WriteHeldFile(platform::Clock& clock, const std::string& path, std::string_view bytes,
                   std::int32_t holdMs) {
  const platform::Result<std::unique_ptr<platform::HeldFile>> file =
      platform::CreateHeldFile(path);
  if (file.failed()) {
    std::cerr << "tarnex: cannot create " << path << ": " << file.error().description << "\n";
    return false;
  }
  // Half of the answer is in place while the file is held: whoever took it now would take
  // an incomplete answer.
  const std::string_view first = bytes.substr(0, bytes.size() / 2);
  platform::Status written = file.value()->Append(first);
  clock.Pause(holdMs);
  if (written.ok()) written = file.value()->Append(bytes.substr(first.size()));
  if (written.failed()) {
    std::cerr << "tarnex: cannot write " << path << ": " << written.error().description << "\n";
  }
  return written.ok();
}

}  // namespace korvel::tarnex
