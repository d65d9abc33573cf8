#pragma once

#include <map>
#include <string>

#include "platform/file_system.h"

namespace korvel::fuzzing {

// Files kept in memory, so that a fuzz run touches no disk.
class MemoryFileSystem final : public platform::FileSystem {
 public:
  std::map<std::string, std::string> files;

  std::vector<platform::DirEntry> Scan(const std::string&, const std::string&,
                                       platform::ScanFilter) override {
    return {};
  }
  platform::ReadOutcome ReadWholeFile(const std::string& path) override {
    const auto it = files.find(path);
    if (it == files.end()) {
      return {{}, {platform::OsErrorKind::FileNotFound, 2, "No such file or directory"}};
    }
    return {it->second, {}};
  }
  platform::WriteOutcome WriteWholeFile(const std::string& path, std::string_view bytes) override {
    files[path] = std::string(bytes);
    return {};
  }
  platform::WriteOutcome ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                               platform::FileAccess) override {
    files[path] = std::string(bytes);
    return {};
  }
  bool Rename(const std::string& from, const std::string& to) override {
    if (!files.count(from) || files.count(to)) return false;
    files[to] = files[from];
    files.erase(from);
    return true;
  }
  bool RemoveFile(const std::string& path) override { return files.erase(path) > 0; }
  platform::OsError MakeDirectory(const std::string&) override { return {}; }
  bool DeleteDirectory(const std::string&) override { return true; }
  bool FileExists(const std::string& path) override { return files.count(path) > 0; }
  bool DirectoryExists(const std::string&) override { return true; }
};

}  // namespace korvel::fuzzing
