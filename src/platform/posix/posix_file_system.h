#pragma once

#include "platform/file_system.h"

namespace korvel::platform::posix {

// Files with Windows sharing rules emulated by advisory whole-file locks (flock): a reader
// holds a shared lock, a writer an exclusive one, and renames and deletions are refused
// while anyone else holds a lock on the file.
class PosixFileSystem final : public FileSystem {
 public:
  std::vector<DirEntry> Scan(const std::string& dir, const std::string& mask,
                             ScanFilter filter) override;
  ReadOutcome ReadWholeFile(const std::string& path) override;
  WriteOutcome WriteWholeFile(const std::string& path, std::string_view bytes) override;
  WriteOutcome ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                     FileAccess access) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool RemoveFile(const std::string& path) override;
  OsError MakeDirectory(const std::string& path) override;
  bool DeleteDirectory(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
};

}  // namespace korvel::platform::posix
