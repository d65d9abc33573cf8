#include <iostream>

#include "platform/held_file.h"
#include "tarnex/tarnex_child.h"

namespace korvel::tarnex {

bool WriteHeldFile(platform::Clock& clock, const std::string& path, std::string_view bytes,
                   std::int32_t holdMs) {
  platform::OsError error;
  const std::unique_ptr<platform::HeldFile> file = platform::CreateHeldFile(path, &error);
  if (!file) {
    std::cerr << "tarnex: cannot create " << path << ": " << error.description << "\n";
    return false;
  }
  // Half of the answer is in place while the file is held: whoever took it now would take
  // an incomplete answer.
  const std::string_view first = bytes.substr(0, bytes.size() / 2);
  error = file->Append(first);
  clock.Pause(holdMs);
  if (!error) error = file->Append(bytes.substr(first.size()));
  if (error) std::cerr << "tarnex: cannot write " << path << ": " << error.description << "\n";
  return !error;
}

}  // namespace korvel::tarnex
