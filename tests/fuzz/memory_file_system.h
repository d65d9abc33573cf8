/*
 * Keeps each file as an entry in a map from exact path to content, so code that reads, writes,
 * renames and removes files can be fuzzed without a disk. Directories are not modelled: making or
 * deleting one always succeeds, every directory exists, and a scan always lists nothing. A missing
 * file fails with a FileNotFound error carrying code 2.
 */
#pragma once

#include <map>
#include <string>

#include "platform/file_system.h"

namespace korvel::fuzzing {

// Files kept in memory, so that a fuzz run touches no disk.
class MemoryFileSystem final : public platform::FileSystem {
 public:
  // Public so a test can seed files and read results directly; paths are compared as given, with
  // no normalising.
  std::map<std::string, std::string> files;

  platform::Result<std::vector<platform::DirEntry>> Scan(const std::string&, const std::string&,
                                                         platform::ScanFilter) override {
    return std::vector<platform::DirEntry>{};
  }
  platform::Result<std::string> ReadWholeFile(const std::string& path) override {
    const auto it = files.find(path);
    if (it == files.end()) return Missing(path);
    return it->second;
  }
  platform::Status WriteWholeFile(const std::string& path, std::string_view bytes) override {
    files[path] = std::string(bytes);
    return platform::Ok();
  }
  // The access argument is ignored; the effect is that of WriteWholeFile.
  platform::Status ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                         platform::FileAccess) override {
    files[path] = std::string(bytes);
    return platform::Ok();
  }
  // Refuses to overwrite: an existing target fails with AlreadyExists and code 17, and both files
  // stay as they were.
  platform::Status Rename(const std::string& from, const std::string& to) override {
    if (!files.count(from)) return Missing(from);
    if (files.count(to)) return {{platform::OsErrorKind::AlreadyExists, 17, "File exists", to}};
    files[to] = files[from];
    files.erase(from);
    return platform::Ok();
  }
  platform::Status RemoveFile(const std::string& path) override {
    if (files.erase(path) == 0) return Missing(path);
    return platform::Ok();
  }
  platform::Status MakeDirectory(const std::string&) override { return platform::Ok(); }
  platform::Status DeleteDirectory(const std::string&) override { return platform::Ok(); }
  bool FileExists(const std::string& path) override { return files.count(path) > 0; }
  bool DirectoryExists(const std::string&) override { return true; }

 private:
  static platform::OsError Missing(const std::string& path) {
    return {platform::OsErrorKind::FileNotFound, 2, "No such file or directory", path};
  }
};

}  // namespace korvel::fuzzing
