#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/held_file.h"
#include "platform/os_error.h"
#include "platform/win32/handle.h"

namespace korvel::platform::win32 {

// A new file kept open for writing and shared with no one: while the object lives, reading,
// renaming or deleting the file is refused by the system.
class HeldFile final : public platform::HeldFile {
 public:
  // Creates path, which must not exist yet; nothing when it cannot be created.
  static std::unique_ptr<HeldFile> CreateNew(const std::string& path, OsError* error = nullptr);
  ~HeldFile() override = default;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  OsError Append(std::string_view bytes) override;

 private:
  explicit HeldFile(Handle file) : file_(std::move(file)) {}
  Handle file_;
};

}  // namespace korvel::platform::win32
