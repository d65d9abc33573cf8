#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/held_file.h"

namespace korvel::testing {

// A whole file system in memory that keeps every promise of platform::FileSystem as the
// native backends do, so that a test (or a fuzz run) touches no disk and the contract suite
// can hold it to the same cases as the real thing:
//   - paths split at "/" and at the native delimiter; "." steps are dropped, ".." goes up;
//     a relative path starts at the root, which always exists; names are compared exactly;
//   - Scan applies the wildcard rules of the interface, lists "." and ".." (when the mask
//     matches them) with FilesAndDirectories, and never lists names that begin with a dot;
//   - renames never replace, RemoveFile refuses directories, MakeDirectory creates one
//     level, DeleteDirectory removes empty directories only;
//   - failures carry the kind, the path concerned and, for writes, the step;
//   - a sealed file (Seal) can be neither written, replaced nor renamed, only deleted;
//   - sharing: a file held by a writer can be neither read, written, renamed nor deleted;
//     one held by readers can be read only. A replacement of a held file is refused.
// Test-side calls (AddFile, Content, ...) bypass every rule; they are the test's own hands.
// One thread at a time, as the relay's worker uses its file system.
class MemoryFileSystem final : public platform::FileSystem {
 public:
  enum class HoldMode { Reader, Writer };

  // An existing file held open by "another process" until this object goes.
  class Hold {
   public:
    Hold(MemoryFileSystem& files, std::string key, HoldMode mode);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    MemoryFileSystem& files_;
    std::string key_;
    HoldMode mode_;
  };

  MemoryFileSystem() = default;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // platform::FileSystem
  platform::Result<std::vector<platform::DirEntry>> Scan(const std::string& dir,
                                                         const std::string& mask,
                                                         platform::ScanFilter filter) override;
  platform::Result<std::string> ReadWholeFile(const std::string& path,
                                              std::uint64_t maxBytes) override;
  platform::Result<std::string> ReadRequest(const std::string& path,
                                            std::uint64_t maxBytes) override;
  platform::Status Seal(const std::string& path, std::string_view checked) override;
  platform::Status ClearSealRemnants(const std::string&) override { return platform::Ok(); }
  platform::Result<platform::FileVersion> VersionOf(const std::string& path) override;
  platform::Result<std::string> ReadFileHead(const std::string& path,
                                             std::uint64_t maxBytes) override;
  platform::Status WriteWholeFile(const std::string& path, std::string_view bytes) override;
  platform::Status CreateNewFile(const std::string& path, std::string_view bytes,
                                 platform::FileAccess access) override;
  platform::Status ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                         platform::FileAccess access) override;
  platform::Status Rename(const std::string& from, const std::string& to) override;
  platform::Status RemoveFile(const std::string& path) override;
  platform::Status MakeDirectory(const std::string& path) override;
  platform::Status DeleteDirectory(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  platform::Result<std::vector<platform::DirEntry>> ScanUpTo(const std::string& dir,
                                                             const std::string& mask,
                                                             platform::ScanFilter filter,
                                                             std::size_t limit) override;

  // What platform::CreateHeldFile does, on this file system: a new file, held by a writer
  // while the returned object lives.
  platform::Result<std::unique_ptr<platform::HeldFile>> CreateHeldFile(const std::string& path);

  // Test-side access.
  // Creates every missing directory of path.
  void AddDirectories(const std::string& path);
  // Creates or overwrites a file, and every missing directory above it.
  void AddFile(const std::string& path, std::string bytes);
  // The file's bytes; nothing for a missing file or a directory.
  std::optional<std::string> Content(const std::string& path) const;
  // The access a file was last written with; nothing for a missing file or a directory.
  std::optional<platform::FileAccess> AccessOf(const std::string& path) const;
  // Whether Seal sealed the file (a sealed file stays so until it is deleted).
  bool IsSealed(const std::string& path) const;
  // Holds an existing file open as another process would (a test failure if it is missing).
  [[nodiscard]] std::unique_ptr<Hold> HoldOpen(const std::string& path, HoldMode mode);

 private:
  struct Node {
    bool isDirectory = false;
    std::string bytes;
    platform::FileAccess access = platform::FileAccess::Default;
    int readers = 0;
    int writers = 0;
    bool sealed = false;
  };
  // A path as the key of its node, and whether its last step names an entry at all.
  struct Key {
    std::string key;
    bool namesEntry = true;  // false for the root, "." or ".." as the last step
  };
  class HeldNewFile;

  static Key KeyOf(const std::string& path);
  static std::string ParentOf(const std::string& key);
  Node* Find(const std::string& key);
  const Node* Find(const std::string& key) const;
  bool IsDirectoryKey(const std::string& key) const;
  bool HasChildren(const std::string& key) const;
  // The node of an entry whose directory exists; otherwise the error that path meets.
  platform::Result<Node*> Entry(const std::string& path, const Key& key);
  platform::Status CheckEntryPath(const std::string& path, const Key& key) const;

  std::map<std::string, Node> nodes_;  // by key; the root ("") is implicit
};

}  // namespace korvel::testing
