#include "win32/win32_file_system.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <utility>

#include "win32/handle.h"
#include "win32/owner_only_security.h"
#include "win32/win32_api.h"
#include "win32/win32_error.h"

namespace korvel::platform::win32 {
namespace {

constexpr DWORD kSkippedAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT;

// ReadFile and WriteFile move at most this much per call.
constexpr std::size_t kChunk = 1u << 30;

DWORD Attributes(const std::string& path) { return ::GetFileAttributesA(path.c_str()); }

bool Exists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A file the relay may read or write: on disk, not a device ("CON", "NUL"), a pipe or a
// directory.
bool IsDiskFile(HANDLE file) { return ::GetFileType(file) == FILE_TYPE_DISK; }

OsError WithStep(OsError error, OsStep step) {
  error.step = step;
  return error;
}

// A failure whose portable kind says more than the system's code: the system refuses a
// directory opened as a file with "access denied", and a reparse point only by our own check.
OsError Refusal(OsErrorKind kind, unsigned long code, const std::string& path,
                OsStep step = OsStep::Unspecified) {
  OsError error = Win32Error(code, path);
  error.kind = kind;
  error.step = step;
  return error;
}

// The last error of a call on path that opens or deletes a plain file.
OsError FileCallError(const std::string& path, OsStep step = OsStep::Unspecified) {
  const DWORD code = ::GetLastError();
  if (code == ERROR_ACCESS_DENIED && IsDirectory(path)) {
    return Refusal(OsErrorKind::IsADirectory, code, path, step);
  }
  return WithStep(Win32Error(code, path), step);
}

OsError WriteAll(HANDLE file, std::string_view bytes, const std::string& path) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto chunk = static_cast<DWORD>(std::min(kChunk, bytes.size() - written));
    DWORD done = 0;
    if (!::WriteFile(file, bytes.data() + written, chunk, &done, nullptr)) {
      return WithStep(LastError(path), OsStep::Write);
    }
    if (done == 0) return WithStep(Win32Error(ERROR_DISK_FULL, path), OsStep::Write);
    written += done;
  }
  return {};
}

// The security attributes a new file with the given access is created with: those of
// ownerOnly for OwnerOnly, otherwise none (the file gets what its directory passes on).
Result<SECURITY_ATTRIBUTES*> SecurityFor(FileAccess access, OwnerOnlySecurity& ownerOnly,
                                         const std::string& path) {
  if (access != FileAccess::OwnerOnly) return static_cast<SECURITY_ATTRIBUTES*>(nullptr);
  SECURITY_ATTRIBUTES* security = ownerOnly.attributes();
  if (security != nullptr) return security;
  OsError error = ownerOnly.error();
  error.subject = path;
  return WithStep(std::move(error), OsStep::Create);
}

// A name beside path for the new content of a replacement, unique within this process and
// against other processes by the process id.
std::string TemporaryNameFor(const std::string& path) {
  static std::atomic<std::uint32_t> counter{0};
  return path + "." + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter) +
         ".tmp";
}

}  // namespace

Result<std::vector<DirEntry>> Win32FileSystem::Scan(const std::string& dir, const std::string& mask,
                                                    ScanFilter filter) {
  return ScanUpTo(dir, mask, filter, std::numeric_limits<std::size_t>::max());
}

Result<std::vector<DirEntry>> Win32FileSystem::ScanUpTo(const std::string& dir,
                                                        const std::string& mask, ScanFilter filter,
                                                        std::size_t limit) {
  std::vector<DirEntry> entries;
  WIN32_FIND_DATAA found{};
  const HANDLE find = ::FindFirstFileA((dir + mask).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // No match in a directory that is there: an empty listing. Anything else (no such
    // directory, a plain file, no access) is a directory that cannot be listed.
    if ((code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) &&
        IsDirectory(dir.empty() ? "." : dir)) {
      return entries;
    }
    if (code == ERROR_FILE_NOT_FOUND) return Win32Error(ERROR_PATH_NOT_FOUND, dir);
    return Win32Error(code, dir);
  }
  const bool withDirectories = filter == ScanFilter::FilesAndDirectories;
  do {
    if (entries.size() >= limit) break;
    const DWORD attributes = found.dwFileAttributes;
    if ((attributes & kSkippedAttributes) != 0) continue;
    const bool isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isDirectory && !withDirectories) continue;
    entries.push_back({found.cFileName, isDirectory});
  } while (::FindNextFileA(find, &found));
  const DWORD ended = entries.size() >= limit ? ERROR_NO_MORE_FILES : ::GetLastError();
  ::FindClose(find);
  if (ended != ERROR_NO_MORE_FILES) return Win32Error(ended, dir);  // the listing broke off
  return entries;
}

namespace {

// Opens a plain file for reading. Other readers are welcome; writers are kept out, and a file
// a writer holds cannot be opened at all. A symbolic link is opened as itself and refused.
Result<Handle> OpenForReading(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  Handle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return FileCallError(path);
  if (!IsDiskFile(file.get())) return Win32Error(ERROR_ACCESS_DENIED, path);
  info = {};
  if (::GetFileInformationByHandle(file.get(), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return Refusal(OsErrorKind::LinkRefused, ERROR_CANT_ACCESS_FILE, path, OsStep::Unspecified);
  }
  return file;
}

// Reads at most maxBytes of an opened file; with wholeOrNothing, a longer file is refused with
// TooLarge before anything is read, so that the cap also bounds the memory a read takes.
Result<std::string> ReadOpened(HANDLE file, const std::string& path, std::uint64_t maxBytes,
                               bool wholeOrNothing) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size)) return LastError(path);
  const auto length = static_cast<std::uint64_t>(size.QuadPart);
  if (wholeOrNothing && length > maxBytes) {
    // In the words the POSIX backend uses, so that an answer reads the same on both.
    return OsError{OsErrorKind::TooLarge, ERROR_FILE_TOO_LARGE, "File too large", path};
  }
  std::string bytes(static_cast<std::size_t>(std::min(length, maxBytes)), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto chunk = static_cast<DWORD>(std::min(kChunk, bytes.size() - done));
    DWORD got = 0;
    if (!::ReadFile(file, bytes.data() + done, chunk, &got, nullptr)) return LastError(path);
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

Result<std::string> ReadCapped(const std::string& path, std::uint64_t maxBytes,
                               bool wholeOrNothing) {
  BY_HANDLE_FILE_INFORMATION info{};
  Result<Handle> file = OpenForReading(path, info);
  if (file.failed()) return file.error();
  return ReadOpened(file.value().get(), path, maxBytes, wholeOrNothing);
}

// The name under which a sealed file is kept: its full path in upper case, as the file
// system compares names.
std::string SealKey(const std::string& path) {
  std::string key = path;  // as given when the full path cannot be had
  const DWORD needed = ::GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (needed != 0) {
    std::string full(needed, '\0');
    const DWORD length = ::GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
    if (length != 0 && length < needed) {
      full.resize(length);
      key = std::move(full);
    }
  }
  ::CharUpperBuffA(key.data(), static_cast<DWORD>(key.size()));
  return key;
}

}  // namespace

Result<std::string> Win32FileSystem::ReadWholeFile(const std::string& path,
                                                   std::uint64_t maxBytes) {
  return ReadCapped(path, maxBytes, true);
}

Result<std::string> Win32FileSystem::ReadRequest(const std::string& path, std::uint64_t maxBytes) {
  BY_HANDLE_FILE_INFORMATION info{};
  Result<Handle> file = OpenForReading(path, info);
  if (file.failed()) return file.error();
  if (info.nNumberOfLinks > 1) return Win32Error(ERROR_TOO_MANY_LINKS, path);
  return ReadOpened(file.value().get(), path, maxBytes, true);
}

Status Win32FileSystem::Seal(const std::string& path, std::string_view checked) {
  BY_HANDLE_FILE_INFORMATION info{};
  Result<Handle> file = OpenForReading(path, info);
  if (file.failed()) return file.error();
  if (info.nNumberOfLinks > 1) return Win32Error(ERROR_TOO_MANY_LINKS, path);
  // The handle shares the file with readers only: while it is open nobody can open it for
  // writing or deleting, nor rename anything over it, and nobody holds it for writing now.
  // What it reads must still be what was checked: the sender may have changed it meanwhile.
  const Result<std::string> now = ReadOpened(file.value().get(), path, checked.size(), true);
  if (now.failed()) return now.error();
  if (now.value() != checked) return Win32Error(ERROR_SHARING_VIOLATION, path);
  KeepSealed(path, std::move(file).value());
  return Ok();
}

void Win32FileSystem::KeepSealed(const std::string& path, Handle file) {
  const std::lock_guard<std::mutex> lock(sealedMutex_);
  sealed_[SealKey(path)] = std::move(file);
}

bool Win32FileSystem::Unseal(const std::string& path) {
  const std::lock_guard<std::mutex> lock(sealedMutex_);
  return sealed_.erase(SealKey(path)) != 0;
}

Result<FileVersion> Win32FileSystem::VersionOf(const std::string& path) {
  // Opened for its attributes only, shared with everyone: it keeps nobody out.
  const Handle file(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return FileCallError(path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return FileCallError(path);
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return Win32Error(ERROR_ACCESS_DENIED, path);
  }
  const auto join = [](DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
  };
  FILE_BASIC_INFO basic{};
  const std::int64_t changed =
      ::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)
          ? basic.ChangeTime.QuadPart
          : 0;
  const auto modified = static_cast<std::int64_t>(
      join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
  FILETIME nowTime{};
  ::GetSystemTimeAsFileTime(&nowTime);
  const auto now = static_cast<std::int64_t>(join(nowTime.dwHighDateTime, nowTime.dwLowDateTime));
  constexpr std::int64_t kSecond = 10000000;  // in the 100 ns units of file times
  const bool settled = now - std::max(modified, changed) > kSecond;
  return FileVersion{info.dwVolumeSerialNumber,
                     join(info.nFileIndexHigh, info.nFileIndexLow),
                     join(info.nFileSizeHigh, info.nFileSizeLow),
                     modified,
                     changed,
                     settled};
}

Result<std::string> Win32FileSystem::ReadFileHead(const std::string& path,
                                                  std::uint64_t maxBytes) {
  return ReadCapped(path, maxBytes, false);
}

Status Win32FileSystem::CreateNewFile(const std::string& path, std::string_view bytes,
                                      FileAccess access) {
  OwnerOnlySecurity ownerOnly;
  Result<SECURITY_ATTRIBUTES*> security = SecurityFor(access, ownerOnly, path);
  if (security.failed()) return security.error();
  // CREATE_NEW never opens what is there already, a file or a link.
  const Handle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, security.value(), CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return FileCallError(path, OsStep::Create);
  if (OsError error = WriteAll(file.get(), bytes, path)) {
    ::DeleteFileA(path.c_str());  // never leave half a new file
    return error;
  }
  return Ok();
}

Status Win32FileSystem::WriteWholeFile(const std::string& path, std::string_view bytes) {
  // Shared with no one while it is written. A symbolic link is opened as itself and then
  // refused: the service never writes through one.
  const Handle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return FileCallError(path, OsStep::Create);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!IsDiskFile(file.get()) || !::GetFileInformationByHandle(file.get(), &info)) {
    return Refusal(OsErrorKind::AccessDenied, ERROR_ACCESS_DENIED, path, OsStep::Create);
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return Refusal(OsErrorKind::LinkRefused, ERROR_CANT_ACCESS_FILE, path, OsStep::Create);
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Refusal(OsErrorKind::IsADirectory, ERROR_ACCESS_DENIED, path, OsStep::Create);
  }
  // Emptied only now that the file is ours alone.
  if (!::SetEndOfFile(file.get())) return WithStep(LastError(path), OsStep::Create);
  if (OsError error = WriteAll(file.get(), bytes, path)) return error;
  return Ok();
}

Status Win32FileSystem::ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                              FileAccess access) {
  OwnerOnlySecurity ownerOnly;
  Result<SECURITY_ATTRIBUTES*> security = SecurityFor(access, ownerOnly, path);
  if (security.failed()) return security.error();
  // Without owner-only access the new file gets the access the directory passes on.
  const std::string temp = TemporaryNameFor(path);
  Handle file(::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, security.value(), CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  // Named by the file the caller asked for; the temporary name means nothing to it.
  if (!file.valid()) return WithStep(LastError(path), OsStep::Create);
  OsError error = WriteAll(file.get(), bytes, path);
  if (!error && !::FlushFileBuffers(file.get())) error = WithStep(LastError(path), OsStep::Write);
  file.Close();
  if (error) {
    ::DeleteFileA(temp.c_str());
    return error;
  }
  if (!::MoveFileExA(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = FileCallError(path, OsStep::Create);
    ::DeleteFileA(temp.c_str());
    return error;
  }
  return Ok();
}

Status Win32FileSystem::Rename(const std::string& from, const std::string& to) {
  if (::MoveFileA(from.c_str(), to.c_str())) return Ok();
  const DWORD code = ::GetLastError();
  // A target that is there already, or whose directory is missing, is the path concerned;
  // otherwise the file being moved.
  const OsErrorKind kind = KindOfCode(code);
  const bool aboutTarget = kind == OsErrorKind::AlreadyExists ||
                           (kind == OsErrorKind::PathNotFound && Exists(from));
  return Win32Error(code, aboutTarget ? to : from);
}

Status Win32FileSystem::RemoveFile(const std::string& path) {
  const bool wasSealed = Unseal(path);
  if (::DeleteFileA(path.c_str())) return Ok();
  const OsError error = FileCallError(path);
  if (wasSealed) {
    // Still there (a reader without delete sharing holds it): sealed again, as before. Such
    // a reader keeps writers out meanwhile.
    BY_HANDLE_FILE_INFORMATION info{};
    Result<Handle> file = OpenForReading(path, info);
    if (file.ok()) KeepSealed(path, std::move(file).value());
  }
  return error;
}

Status Win32FileSystem::MakeDirectory(const std::string& path) {
  if (::CreateDirectoryA(path.c_str(), nullptr)) return Ok();
  return LastError(path);
}

Status Win32FileSystem::DeleteDirectory(const std::string& path) {
  if (::RemoveDirectoryA(path.c_str())) return Ok();
  return LastError(path);
}

bool Win32FileSystem::FileExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool Win32FileSystem::DirectoryExists(const std::string& path) { return IsDirectory(path); }

}  // namespace korvel::platform::win32
