/*
 * Implements the held file on Windows. CreateNew opens the path with CREATE_NEW and share mode 0,
 * so the file must not exist yet and nothing else can open it while the object lives. Append
 * writes through that handle. CreateHeldFile is the platform entry point that returns this
 * implementation.
 */
#include "win32/held_file.h"

#include <algorithm>

#include "win32/win32_error.h"

namespace korvel::platform::win32 {

Result<std::unique_ptr<platform::HeldFile>> HeldFile::CreateNew(const std::string& path) {
  Handle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    OsError error = LastError(path);
    // step records that the failure happened while creating the file, not while writing it.
    error.step = OsStep::Create;
    return error;
  }
  return std::unique_ptr<platform::HeldFile>(new HeldFile(std::move(file), path));
}

Status HeldFile::Append(std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // Each call writes at most 1 << 30 bytes, which fits in a DWORD. A 3 GiB buffer therefore
    // takes three calls.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(1u << 30, bytes.size() - written));
    DWORD done = 0;
    OsError error;
    if (!::WriteFile(file_.get(), bytes.data() + written, chunk, &done, nullptr)) {
      error = LastError(path_);
    } else if (done == 0) {
      error = Win32Error(ERROR_DISK_FULL, path_);
    }
    if (error) {
      error.step = OsStep::Write;
      return error;
    }
    // A partial write is allowed, and the next pass continues from where it stopped.
    written += done;
  }
  return Ok();
}

}  // namespace korvel::platform::win32

namespace korvel::platform {

Result<std::unique_ptr<HeldFile>> CreateHeldFile(const std::string& path) {
  return win32::HeldFile::CreateNew(path);
}

}  // namespace korvel::platform
