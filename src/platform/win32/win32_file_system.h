#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/file_system.h"
#include "win32/handle.h"
#include "win32/win32_backend_only.h"

namespace korvel::platform::win32 {

// Files through the Win32 file services, with the system's own sharing rules: a whole-file
// read shares the file with readers only, a whole-file write shares it with no one, and a
// file held open by another process without delete sharing can be neither renamed nor
// deleted. Scans use the system's wildcard matching and skip hidden and system entries, and
// also reparse points (symbolic links, junctions), so that no scan leads out of the directory
// it lists. A sealed file stays open in this object, shared with readers only, until
// RemoveFile deletes it: while that handle is held nobody can write, rename or delete it.
class Win32FileSystem final : public FileSystem {
 public:
  Result<std::vector<DirEntry>> Scan(const std::string& dir, const std::string& mask,
                                     ScanFilter filter) override;
  Result<std::string> ReadWholeFile(const std::string& path, std::uint64_t maxBytes) override;
  Result<std::string> ReadRequest(const std::string& path, std::uint64_t maxBytes) override;
  Status Seal(const std::string& path, std::string_view checked) override;
  // A seal is an open handle only: nothing of it outlives the process.
  Status ClearSealRemnants(const std::string&) override { return Ok(); }
  Result<FileVersion> VersionOf(const std::string& path) override;
  Result<std::string> ReadFileHead(const std::string& path, std::uint64_t maxBytes) override;
  Status WriteWholeFile(const std::string& path, std::string_view bytes) override;
  Status CreateNewFile(const std::string& path, std::string_view bytes,
                       FileAccess access) override;
  Status ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                               FileAccess access) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status RemoveFile(const std::string& path) override;
  Status MakeDirectory(const std::string& path) override;
  Status DeleteDirectory(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  Result<std::vector<DirEntry>> ScanUpTo(const std::string& dir, const std::string& mask,
                                         ScanFilter filter, std::size_t limit) override;

 private:
  void KeepSealed(const std::string& path, Handle file);
  // The handle that seals the file at path, closed and forgotten; false when none is held.
  bool Unseal(const std::string& path);

  std::mutex sealedMutex_;
  // Keyed by the full path in upper case: the same file under another spelling is found.
  std::map<std::string, Handle> sealed_;
};

}  // namespace korvel::platform::win32
