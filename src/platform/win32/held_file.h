#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/held_file.h"
#include "win32/handle.h"

namespace korvel::platform::win32 {

// A new file kept open for writing and shared with no one: while the object lives, reading,
// renaming or deleting the file is refused by the system.
class HeldFile final : public platform::HeldFile {
 public:
  // Creates path, which must not exist yet.
  static Result<std::unique_ptr<platform::HeldFile>> CreateNew(const std::string& path);
  ~HeldFile() override = default;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  Status Append(std::string_view bytes) override;

 private:
  HeldFile(Handle file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
  Handle file_;
  std::string path_;  // names the file in a failure
};

}  // namespace korvel::platform::win32
