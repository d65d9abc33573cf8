#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/held_file.h"
#include "platform/result.h"

namespace korvel::platform::posix {

// A new file kept open for writing, with the lock by which the file system backend marks a
// file as held by its writer: while the object lives, reading, renaming or deleting the
// file through the file system is refused, as Windows refuses it for a file opened without
// sharing. The file appears under its name already locked.
class HeldFile final : public platform::HeldFile {
 public:
  // Creates path, which must not exist yet.
  static Result<std::unique_ptr<platform::HeldFile>> CreateNew(const std::string& path);
  ~HeldFile() override;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  Status Append(std::string_view bytes) override;

 private:
  explicit HeldFile(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace korvel::platform::posix
