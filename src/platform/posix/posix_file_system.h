#pragma once

#include "platform/file_system.h"
#include "platform/posix/directory_handles.h"

namespace korvel::platform::posix {

// Every operation works relative to the directory that holds its entry (openat, renameat2,
// unlinkat), opened without following a symbolic link and kept open between calls
// (DirectoryHandles), and no file is read or written through a final symbolic link. Files the
// service creates are never readable by other accounts: OwnerAndGroup unless the caller asks for
// less.
//
// A sealed file is a fresh file of the service's own account, readable by that account only
// (mode 0400), holding the bytes that were checked; it replaces the original in one rename,
// so no descriptor that a client opened beforehand reaches it, and whatever the sender did to
// the original after the read is discarded. Where the file system supports
// it, the file is also marked append-only, and nobody, whatever the directory's sticky bit,
// can then rename another file over it or delete it; RemoveFile lifts the mark first.
//
// Files with Windows sharing rules emulated by advisory whole-file locks (flock): a reader
// holds a shared lock, a writer an exclusive one, and renames and deletions are refused
// while anyone else holds a lock on the file.
class PosixFileSystem final : public FileSystem {
 public:
  Result<std::vector<DirEntry>> Scan(const std::string& dir, const std::string& mask,
                                     ScanFilter filter) override;
  Result<std::string> ReadWholeFile(const std::string& path, std::uint64_t maxBytes) override;
  Result<std::string> ReadRequest(const std::string& path, std::uint64_t maxBytes) override;
  Status Seal(const std::string& path, std::string_view checked) override;
  Status ClearSealRemnants(const std::string& dir) override;
  Result<FileVersion> VersionOf(const std::string& path) override;
  Result<std::string> ReadFileHead(const std::string& path, std::uint64_t maxBytes) override;
  Status WriteWholeFile(const std::string& path, std::string_view bytes) override;
  Status CreateNewFile(const std::string& path, std::string_view bytes, FileAccess access) override;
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
  DirectoryHandles directories_;
};

}  // namespace korvel::platform::posix
