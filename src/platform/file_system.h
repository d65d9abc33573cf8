#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace korvel::platform {

struct DirEntry {
  std::string name;
  bool isDirectory = false;
};

enum class ScanFilter {
  PlainFiles,           // regular files only
  FilesAndDirectories,  // regular files and directories, "." and ".." included
};

// What tells one content of a plain file from another without reading it: any write to the
// file, or another file put in its place, gives a different version. Only compared for
// equality. File times have a coarse resolution, so two writes in quick succession may leave
// the same times behind: a version whose last change is not yet settled (less than a second
// old by the system's own clock) may still hide a later write and must not be relied on.
struct FileVersion {
  std::uint64_t device = 0;  // the volume
  std::uint64_t id = 0;      // the file on it
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // the last write, in the system's finest unit
  std::int64_t changed = 0;   // the last change of any kind, where the system keeps one
  bool settled = false;
  bool operator==(const FileVersion&) const = default;
};

enum class FileAccess {
  Default,        // readable by everyone the system's defaults allow
  OwnerOnly,      // readable and writable by the service's own account only
  OwnerAndGroup,  // as OwnerOnly, and readable and writable by the owner's group; never others
};

// Files and directories as the relay needs them. Paths are native and absolute or relative
// to the current directory; directory paths handed to Scan end with the path delimiter or
// are empty (the current directory).
//
// Every call that can fail returns a Result or Status (platform/result.h) whose OsError names
// the path concerned and, for writes, the step that failed (Create or Write). Questions
// (FileExists, DirectoryExists) answer no when they cannot tell.
//
// Sharing: a whole-file read keeps writers out while it runs; a whole-file write keeps
// everyone out. A file that another process holds open for writing can neither be read
// nor renamed until it is released.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Entries of dir whose names match the wildcard mask ("*", "?", case-insensitive ASCII,
  // a trailing ".*" also matches a name without extension), in the order the system lists
  // them. Hidden and system entries are never returned.
  virtual Result<std::vector<DirEntry>> Scan(const std::string& dir, const std::string& mask,
                                             ScanFilter filter) = 0;

  // The whole content of a plain file. A file of more than maxBytes bytes is refused with
  // TooLarge before anything is read, so that the cap also bounds the memory a read takes.
  // Symbolic links and other non-plain files are refused.
  virtual Result<std::string> ReadWholeFile(const std::string& path, std::uint64_t maxBytes) = 0;
  // Reads a request file as ReadWholeFile does. A file with a second name (a hard link) is
  // refused: through one a sender could hand over a file it may not read itself.
  virtual Result<std::string> ReadRequest(const std::string& path, std::uint64_t maxBytes) = 0;
  // Seals the file at path, which ReadRequest read as `checked`: from then until RemoveFile
  // deletes it through this file system, no other account can change, replace, rename or
  // delete it, and whoever opens it there reads exactly `checked`. Fails, with nothing sealed,
  // when that cannot be made sure (the file is held for writing, or no longer holds `checked`
  // and cannot be given it).
  virtual Status Seal(const std::string& path, std::string_view checked) = 0;
  // Removes from dir what a Seal that was cut short (the process ended in the middle of it)
  // may have left there, in this run or an earlier one; never anything else.
  virtual Status ClearSealRemnants(const std::string& dir) = 0;
  // The first maxBytes bytes of a plain file, or all of it when it is shorter; otherwise as
  // ReadWholeFile. For a caller that looks only at the start of a file.
  virtual Result<std::string> ReadFileHead(const std::string& path, std::uint64_t maxBytes) = 0;
  // Creates the file or empties an existing one, then writes all bytes. A created file gets
  // OwnerAndGroup access.
  virtual Status WriteWholeFile(const std::string& path, std::string_view bytes) = 0;
  // Creates a new file with the given access and writes all bytes; never opens an existing
  // file or a link (AlreadyExists), so nobody can have prepared the file beforehand.
  virtual Status CreateNewFile(const std::string& path, std::string_view bytes,
                               FileAccess access) = 0;
  // Writes a temporary file beside path and renames it over path: all or nothing.
  virtual Status ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                       FileAccess access) = 0;

  // Never replaces an existing target; fails while another process holds `from` for writing.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  // Deletes a plain file, sealed or not; never a directory.
  virtual Status RemoveFile(const std::string& path) = 0;
  // Creates one directory level.
  virtual Status MakeDirectory(const std::string& path) = 0;
  // Removes an empty directory.
  virtual Status DeleteDirectory(const std::string& path) = 0;

  virtual bool FileExists(const std::string& path) = 0;  // a plain file
  virtual bool DirectoryExists(const std::string& path) = 0;

  // The version of a plain file as it is now, never through a symbolic link. Lets a caller
  // keep what it derived from a file (the keys of the key file) until the file changes.
  virtual Result<FileVersion> VersionOf(const std::string& path) = 0;

  // As Scan, but the listing stops once it holds limit entries (the first ones in the
  // order the system lists them; limit 0 lists nothing, yet still fails for a directory that
  // cannot be listed). A caller that can use only a few entries of a large directory does not
  // pay for reading all of it.
  virtual Result<std::vector<DirEntry>> ScanUpTo(const std::string& dir, const std::string& mask,
                                                 ScanFilter filter, std::size_t limit) = 0;
};

}  // namespace korvel::platform
