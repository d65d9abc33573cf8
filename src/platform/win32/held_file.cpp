#include "platform/win32/held_file.h"

#include <algorithm>

#include "platform/win32/win32_error.h"

namespace korvel::platform::win32 {

std::unique_ptr<HeldFile> HeldFile::CreateNew(const std::string& path, OsError* error) {
  Handle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    if (error != nullptr) *error = LastError();
    return nullptr;
  }
  return std::unique_ptr<HeldFile>(new HeldFile(std::move(file)));
}

OsError HeldFile::Append(std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(1u << 30, bytes.size() - written));
    DWORD done = 0;
    if (!::WriteFile(file_.get(), bytes.data() + written, chunk, &done, nullptr)) {
      return LastError();
    }
    if (done == 0) return Win32Error(ERROR_DISK_FULL);
    written += done;
  }
  return {};
}

}  // namespace korvel::platform::win32

namespace korvel::platform {

std::unique_ptr<HeldFile> CreateHeldFile(const std::string& path, OsError* error) {
  return win32::HeldFile::CreateNew(path, error);
}

}  // namespace korvel::platform
