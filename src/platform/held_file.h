#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace korvel::platform {

// A new file kept open for writing and held against everyone else: while the object lives,
// reading, renaming or deleting the file through the file system is refused. The file
// appears under its name already held.
class HeldFile {
 public:
  virtual ~HeldFile() = default;  // closes the file, and with that releases it
  virtual Status Append(std::string_view bytes) = 0;
};

// Creates path, which must not exist yet.
Result<std::unique_ptr<HeldFile>> CreateHeldFile(const std::string& path);

}  // namespace korvel::platform
