#pragma once

#include <cstdint>
#include <string>

namespace korvel::testing {

// Holds an existing file open through a handle of its own, as another process would:
//   Writer: open for writing and locked against everyone else (no reading, no renaming, no
//           deleting, no second writer);
//   Reader: open for reading; others may read it too, but not write, rename or delete it.
// On POSIX systems the hold is the advisory lock the file system backend honours (an
// exclusive or shared flock); on Windows it is the share mode of the handle.
class HeldOpenFile {
 public:
  enum class Mode { Reader, Writer };

  HeldOpenFile(const std::string& path, Mode mode);  // a failed open is a test failure
  ~HeldOpenFile();
  HeldOpenFile(const HeldOpenFile&) = delete;
  HeldOpenFile& operator=(const HeldOpenFile&) = delete;

  bool held() const { return held_; }

 private:
  std::intptr_t handle_ = -1;
  bool held_ = false;
};

}  // namespace korvel::testing
