// On POSIX systems a name that begins with a dot is hidden.
#include <fstream>

#include "file_system_subjects.h"

namespace korvel::platform::contract {

std::string PutNativeHiddenFile(const std::string& dir, const std::string& name) {
  std::ofstream(dir + "." + name).put('x');
  return "." + name;
}

}  // namespace korvel::platform::contract
