// On Windows a file is hidden by its attribute, whatever its name.
#include <windows.h>

#include <fstream>

#include "file_system_subjects.h"

namespace korvel::platform::contract {

std::string PutNativeHiddenFile(const std::string& dir, const std::string& name) {
  std::ofstream(dir + name).put('x');
  EXPECT_TRUE(::SetFileAttributesA((dir + name).c_str(), FILE_ATTRIBUTE_HIDDEN)) << name;
  return name;
}

}  // namespace korvel::platform::contract
