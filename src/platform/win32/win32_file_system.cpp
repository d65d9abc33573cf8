#include "platform/win32/win32_file_system.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/win32/handle.h"
#include "platform/win32/owner_only_security.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_error.h"

namespace korvel::platform::win32 {
namespace {

constexpr DWORD kSkippedAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT;

// ReadFile and WriteFile move at most this much per call.
constexpr std::size_t kChunk = 1u << 30;

DWORD Attributes(const std::string& path) { return ::GetFileAttributesA(path.c_str()); }

// A file the relay may read or write: on disk, not a device ("CON", "NUL"), a pipe or a
// directory.
bool IsDiskFile(HANDLE file) { return ::GetFileType(file) == FILE_TYPE_DISK; }

OsError WriteAll(HANDLE file, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto chunk = static_cast<DWORD>(std::min(kChunk, bytes.size() - written));
    DWORD done = 0;
    if (!::WriteFile(file, bytes.data() + written, chunk, &done, nullptr)) return LastError();
    if (done == 0) return Win32Error(ERROR_DISK_FULL);
    written += done;
  }
  return {};
}

// A name beside path for the new content of a replacement, unique within this process and
// against other processes by the process id.
std::string TemporaryNameFor(const std::string& path) {
  static std::atomic<std::uint32_t> counter{0};
  return path + "." + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter) +
         ".tmp";
}

}  // namespace

std::vector<DirEntry> Win32FileSystem::Scan(const std::string& dir, const std::string& mask,
                                            ScanFilter filter) {
  std::vector<DirEntry> entries;
  WIN32_FIND_DATAA found{};
  const HANDLE find = ::FindFirstFileA((dir + mask).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return entries;  // no match, or no such directory
  const bool withDirectories = filter == ScanFilter::FilesAndDirectories;
  do {
    const DWORD attributes = found.dwFileAttributes;
    if ((attributes & kSkippedAttributes) != 0) continue;
    const bool isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isDirectory && !withDirectories) continue;
    entries.push_back({found.cFileName, isDirectory});
  } while (::FindNextFileA(find, &found));
  ::FindClose(find);
  return entries;
}

ReadOutcome Win32FileSystem::ReadWholeFile(const std::string& path) {
  ReadOutcome outcome;
  // Other readers are welcome; writers are kept out, and a file a writer holds cannot be
  // opened at all.
  const Handle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    outcome.error = LastError();
    return outcome;
  }
  if (!IsDiskFile(file.get())) {
    outcome.error = Win32Error(ERROR_ACCESS_DENIED);
    return outcome;
  }
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) {
    outcome.error = LastError();
    return outcome;
  }
  outcome.bytes.resize(static_cast<std::size_t>(size.QuadPart));
  std::size_t done = 0;
  while (done < outcome.bytes.size()) {
    const auto chunk = static_cast<DWORD>(std::min(kChunk, outcome.bytes.size() - done));
    DWORD got = 0;
    if (!::ReadFile(file.get(), outcome.bytes.data() + done, chunk, &got, nullptr)) {
      outcome.error = LastError();
      outcome.bytes.clear();
      return outcome;
    }
    if (got == 0) break;
    done += got;
  }
  outcome.bytes.resize(done);
  return outcome;
}

WriteOutcome Win32FileSystem::WriteWholeFile(const std::string& path, std::string_view bytes) {
  WriteOutcome outcome;
  // Shared with no one while it is written. A symbolic link is opened as itself and then
  // refused: the service never writes through one.
  const Handle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    outcome.stage = WriteOutcome::Stage::Create;
    outcome.error = LastError();
    return outcome;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!IsDiskFile(file.get()) || !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    outcome.stage = WriteOutcome::Stage::Create;
    outcome.error = Win32Error(ERROR_ACCESS_DENIED);
    return outcome;
  }
  // Emptied only now that the file is ours alone.
  if (!::SetEndOfFile(file.get())) {
    outcome.stage = WriteOutcome::Stage::Create;
    outcome.error = LastError();
    return outcome;
  }
  if (OsError error = WriteAll(file.get(), bytes)) {
    outcome.stage = WriteOutcome::Stage::Write;
    outcome.error = error;
  }
  return outcome;
}

WriteOutcome Win32FileSystem::ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                                    FileAccess access) {
  WriteOutcome outcome;
  OwnerOnlySecurity ownerOnly;
  SECURITY_ATTRIBUTES* security = nullptr;
  if (access == FileAccess::OwnerOnly) {
    security = ownerOnly.attributes();
    if (security == nullptr) {
      outcome.stage = WriteOutcome::Stage::Create;
      outcome.error = ownerOnly.error();
      return outcome;
    }
  }
  // Without owner-only access the new file gets the access the directory passes on.
  const std::string temp = TemporaryNameFor(path);
  Handle file(::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, security, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    outcome.stage = WriteOutcome::Stage::Create;
    outcome.error = LastError();
    return outcome;
  }
  OsError error = WriteAll(file.get(), bytes);
  if (!error && !::FlushFileBuffers(file.get())) error = LastError();
  file.Close();
  if (error) {
    outcome.stage = WriteOutcome::Stage::Write;
    outcome.error = error;
    ::DeleteFileA(temp.c_str());
    return outcome;
  }
  if (!::MoveFileExA(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    outcome.stage = WriteOutcome::Stage::Create;
    outcome.error = LastError();
    ::DeleteFileA(temp.c_str());
  }
  return outcome;
}

bool Win32FileSystem::Rename(const std::string& from, const std::string& to) {
  return ::MoveFileA(from.c_str(), to.c_str()) != 0;
}

bool Win32FileSystem::RemoveFile(const std::string& path) {
  return ::DeleteFileA(path.c_str()) != 0;
}

OsError Win32FileSystem::MakeDirectory(const std::string& path) {
  if (::CreateDirectoryA(path.c_str(), nullptr)) return {};
  return LastError();
}

bool Win32FileSystem::DeleteDirectory(const std::string& path) {
  return ::RemoveDirectoryA(path.c_str()) != 0;
}

bool Win32FileSystem::FileExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool Win32FileSystem::DirectoryExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace korvel::platform::win32
