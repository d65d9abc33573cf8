/*
 * Keeps every file and directory as a node in one sorted map, keyed by the path that KeyOf
 * normalises. Each FileSystem call first turns its path into a key, then checks it with
 * CheckEntryPath or Entry, which requires the parent directory to exist. It then applies the
 * node's reader and writer counts and its sealed flag. Hold objects raise and lower those counts
 * for as long as they live. Children are found by a prefix range over the ordered map. Every
 * failure is built through InjectedError, so its wording matches the errors that fault injection
 * produces.
 */
#include "support/memory_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/platform.h"
#include "support/fault_injection.h"

namespace korvel::testing {
namespace {

using platform::DirEntry;
using platform::OsError;
using platform::OsErrorKind;
using platform::OsStep;
using platform::Result;
using platform::Status;

// Errors worded as the system words them.
OsError Failure(OsErrorKind kind, const std::string& subject, OsStep step = OsStep::Unspecified) {
  // The kind and wording come from InjectedError; the step is stamped on afterwards, and stays
  // Unspecified for reads.
  OsError error = InjectedError(kind, subject);
  error.step = step;
  return error;
}

// Reuses an error from a path check and only restamps its step, so CheckEntryPath's PathNotFound
// becomes a Create-step failure for the write calls.
OsError Failure(const OsError& error, OsStep step) {
  OsError stepped = error;
  stepped.step = step;
  return stepped;
}

// '/' is accepted on every system as well as the native delimiter, so tests can write portable
// paths.
bool IsSeparator(char c) { return c == '/' || c == platform::kPathDelimiter; }

// Only ASCII letters fold; any other byte must match exactly.
char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// "*" any run, "?" any one character, letters without regard to ASCII case. Backtracks to
// the latest star only, so a long name never costs more than mask length times name length.
bool Glob(std::string_view mask, std::string_view name) {
  // Trace of mask "a*c" against name "abxc". 'a' matches. The star records {2,1}. 'c' fails
  // against 'b' and 'x', and each failure moves the star's end on by one. 'c' then matches 'c',
  // and the mask ends exactly, so the result is true.
  std::size_t m = 0;
  std::size_t n = 0;
  // The first value is the mask index after the latest star; the second is where that star's run
  // of the name currently ends.
  std::optional<std::pair<std::size_t, std::size_t>> star;  // mask after it, name it took
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = {++m, n};
    } else if (m < mask.size() && (mask[m] == '?' || Fold(mask[m]) == Fold(name[n]))) {
      ++m;
      ++n;
    } else if (star) {
      m = star->first;
      n = ++star->second;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// A trailing ".*" also matches a name without extension, as the system's matching does.
bool MaskMatches(std::string_view mask, std::string_view name) {
  // For example, "*.*" fails on "README" because there is no dot, but "*" then matches it.
  if (Glob(mask, name)) return true;
  return mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
         Glob(mask.substr(0, mask.size() - 2), name);
}

}  // namespace

// A file created held, released when the object goes.
class MemoryFileSystem::HeldNewFile final : public platform::HeldFile {
 public:
  // hold_ is declared first, so it is built first and raises the writer count of the node that
  // CreateHeldFile just inserted.
  HeldNewFile(MemoryFileSystem& files, std::string key, std::string path)
      : hold_(files, key, HoldMode::Writer),
        files_(files),
        key_(std::move(key)),
        path_(std::move(path)) {}

  Status Append(std::string_view bytes) override {
    // The node is looked up by key on each append; when no node has that key, the result is
    // FileNotFound with the Write step.
    Node* node = files_.Find(key_);
    if (node == nullptr) return Failure(OsErrorKind::FileNotFound, path_, OsStep::Write);
    node->bytes.append(bytes);
    return platform::Ok();
  }

 private:
  Hold hold_;
  MemoryFileSystem& files_;
  std::string key_;
  std::string path_;
};

MemoryFileSystem::Hold::Hold(MemoryFileSystem& files, std::string key, HoldMode mode)
    : files_(files), key_(std::move(key)), mode_(mode) {
  // operator[] creates an empty file node when none exists under the key.
  Node& node = files_.nodes_[key_];
  (mode_ == HoldMode::Writer ? node.writers : node.readers)++;
}

MemoryFileSystem::Hold::~Hold() {
  // The held file cannot have been renamed or removed meanwhile: both are refused.
  if (Node* node = files_.Find(key_)) (mode_ == HoldMode::Writer ? node->writers : node->readers)--;
}

// Trace of "a/./b/../c/". "a" is pushed, "." is skipped, "b" is pushed and then popped by "..",
// and "c" is pushed. The key is "a/c", and namesEntry is true. "a/.." gives the key "" with
// namesEntry false. A ".." at the root is ignored.
MemoryFileSystem::Key MemoryFileSystem::KeyOf(const std::string& path) {
  std::vector<std::string> steps;
  std::string step;
  // Records only the last non-empty step, so trailing separators do not change it.
  bool namesEntry = false;
  auto endStep = [&] {
    if (step.empty()) return;
    namesEntry = step != "." && step != "..";
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
    } else if (step != ".") {
      steps.push_back(step);
    }
    step.clear();
  };
  for (const char c : path) {
    if (IsSeparator(c)) {
      endStep();
    } else {
      step += c;
    }
  }
  endStep();
  Key key{{}, namesEntry && !steps.empty()};
  // Keys have no leading slash and always use '/', so "/a/b" and "a/b" share the key "a/b".
  for (const std::string& s : steps) key.key += (key.key.empty() ? "" : "/") + s;
  return key;
}

// For example, "a/b/c" gives "a/b", and "a" gives "", the root.
std::string MemoryFileSystem::ParentOf(const std::string& key) {
  const std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

MemoryFileSystem::Node* MemoryFileSystem::Find(const std::string& key) {
  const auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : &it->second;
}

const MemoryFileSystem::Node* MemoryFileSystem::Find(const std::string& key) const {
  const auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : &it->second;
}

bool MemoryFileSystem::IsDirectoryKey(const std::string& key) const {
  if (key.empty()) return true;  // the root
  const Node* node = Find(key);
  return node != nullptr && node->isDirectory;
}

bool MemoryFileSystem::HasChildren(const std::string& key) const {
  // Descendants of key all sort contiguously from key + "/". A sibling such as "a-b" sorts before
  // "a/" because '-' < '/', so lower_bound skips it.
  const std::string prefix = key + "/";
  const auto it = nodes_.lower_bound(prefix);
  return it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

Status MemoryFileSystem::CheckEntryPath(const std::string& path, const Key& key) const {
  // Other marks a path that names no entry (the root, or a last step of "." or ".."). PathNotFound
  // marks a parent that is missing or is a file.
  if (!key.namesEntry) return Failure(OsErrorKind::Other, path);
  if (!IsDirectoryKey(ParentOf(key.key))) return Failure(OsErrorKind::PathNotFound, path);
  return platform::Ok();
}

Result<MemoryFileSystem::Node*> MemoryFileSystem::Entry(const std::string& path, const Key& key) {
  if (Status where = CheckEntryPath(path, key); where.failed()) return where.error();
  Node* node = Find(key.key);
  if (node == nullptr) return Failure(OsErrorKind::FileNotFound, path);
  return node;
}

Result<std::vector<DirEntry>> MemoryFileSystem::Scan(const std::string& dir,
                                                     const std::string& mask,
                                                     platform::ScanFilter filter) {
  return ScanUpTo(dir, mask, filter, std::numeric_limits<std::size_t>::max());
}

Result<std::vector<DirEntry>> MemoryFileSystem::ScanUpTo(const std::string& dir,
                                                         const std::string& mask,
                                                         platform::ScanFilter filter,
                                                         std::size_t limit) {
  // "." and an empty dir both give the key "", the root, which always counts as a directory.
  const std::string key = KeyOf(dir).key;
  if (!IsDirectoryKey(key)) return Failure(OsErrorKind::PathNotFound, dir);
  const bool withDirectories = filter == platform::ScanFilter::FilesAndDirectories;
  std::vector<DirEntry> entries;
  if (withDirectories) {
    // The dot entries are listed first, ahead of the sorted names, and only when directories are
    // asked for.
    for (const char* dot : {".", ".."}) {
      if (MaskMatches(mask, dot)) entries.push_back({dot, true});
    }
  }
  const std::string prefix = key.empty() ? std::string() : key + "/";
  // For the root the prefix is empty, so every key falls in range and the '/' check drops the
  // deeper ones.
  for (auto it = nodes_.lower_bound(prefix);
       it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    const std::string name = it->first.substr(prefix.size());
    if (name.find('/') != std::string::npos) continue;              // deeper down
    // name is never empty, because keys hold no empty steps, so front() is valid.
    if (name.front() == '.' || !MaskMatches(mask, name)) continue;  // hidden, or no match
    if (it->second.isDirectory && !withDirectories) continue;
    entries.push_back({name, it->second.isDirectory});
  }
  // The limit is applied after the dot entries are counted. With limit 1, FilesAndDirectories and
  // mask "*", only "." comes back.
  if (entries.size() > limit) entries.resize(limit);
  return entries;
}

Result<std::string> MemoryFileSystem::ReadWholeFile(const std::string& path,
                                                    std::uint64_t maxBytes) {
  const Result<Node*> node = Entry(path, KeyOf(path));
  if (node.failed()) return node.error();
  if (node.value()->isDirectory) return Failure(OsErrorKind::IsADirectory, path);
  // Only a writer blocks reading; reader holds share the file.
  if (node.value()->writers > 0) return Failure(OsErrorKind::SharingViolation, path);
  // A file of exactly maxBytes is returned; one more byte fails with TooLarge.
  if (node.value()->bytes.size() > maxBytes) return Failure(OsErrorKind::TooLarge, path);
  return node.value()->bytes;
}

Result<std::string> MemoryFileSystem::ReadRequest(const std::string& path, std::uint64_t maxBytes) {
  return ReadWholeFile(path, maxBytes);
}

Status MemoryFileSystem::Seal(const std::string& path, std::string_view checked) {
  const Result<Node*> node = Entry(path, KeyOf(path));
  if (node.failed()) return node.error();
  if (node.value()->isDirectory) return Failure(OsErrorKind::IsADirectory, path);
  // checked must equal the current bytes exactly. A mismatch is reported the same way as a writer
  // holding the file. Readers do not prevent sealing.
  if (node.value()->writers > 0 || node.value()->bytes != checked) {
    return Failure(OsErrorKind::SharingViolation, path);
  }
  node.value()->sealed = true;
  return platform::Ok();
}

// Told apart by their content itself: every change of it gives another version.
Result<platform::FileVersion> MemoryFileSystem::VersionOf(const std::string& path) {
  const Result<Node*> node = Entry(path, KeyOf(path));
  if (node.failed()) return node.error();
  if (node.value()->isDirectory) return Failure(OsErrorKind::IsADirectory, path);
  const std::string& bytes = node.value()->bytes;
  // Only the hash and the size vary, so rewriting the same bytes gives the same version.
  return platform::FileVersion{0, std::hash<std::string>{}(bytes), bytes.size(), 0, 0, true};
}

Result<std::string> MemoryFileSystem::ReadFileHead(const std::string& path,
                                                   std::uint64_t maxBytes) {
  const Result<Node*> node = Entry(path, KeyOf(path));
  if (node.failed()) return node.error();
  if (node.value()->isDirectory) return Failure(OsErrorKind::IsADirectory, path);
  if (node.value()->writers > 0) return Failure(OsErrorKind::SharingViolation, path);
  // Unlike ReadWholeFile, a file larger than maxBytes is cut to maxBytes rather than refused.
  return node.value()->bytes.substr(0, static_cast<std::size_t>(
                                           std::min<std::uint64_t>(maxBytes, node.value()->bytes.size())));
}

Status MemoryFileSystem::CreateNewFile(const std::string& path, std::string_view bytes,
                                       platform::FileAccess access) {
  const Key key = KeyOf(path);
  if (Status where = CheckEntryPath(path, key); where.failed()) {
    return Failure(where.error(), OsStep::Create);
  }
  // CreateNewFile never replaces, not even an empty file or a directory.
  if (Find(key.key) != nullptr) return Failure(OsErrorKind::AlreadyExists, path, OsStep::Create);
  // The new node starts with no holds and unsealed.
  Node& node = nodes_[key.key];
  node.bytes.assign(bytes);
  node.access = access;
  return platform::Ok();
}

Status MemoryFileSystem::WriteWholeFile(const std::string& path, std::string_view bytes) {
  const Key key = KeyOf(path);
  if (Status where = CheckEntryPath(path, key); where.failed()) {
    return Failure(where.error(), OsStep::Create);
  }
  // operator[] creates a missing file, which keeps the default access; an existing file keeps its
  // access, since it is never touched here.
  Node& node = nodes_[key.key];
  if (node.isDirectory) return Failure(OsErrorKind::IsADirectory, path, OsStep::Create);
  // Unlike reads, reader holds also block a write.
  if (node.writers > 0 || node.readers > 0 || node.sealed) {
    return Failure(OsErrorKind::SharingViolation, path, OsStep::Create);
  }
  node.bytes.assign(bytes);
  return platform::Ok();
}

Status MemoryFileSystem::ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                               platform::FileAccess access) {
  const Key key = KeyOf(path);
  if (Status where = CheckEntryPath(path, key); where.failed()) {
    return Failure(where.error(), OsStep::Create);
  }
  // old is read before operator[], because afterwards the node would always exist and a new file
  // would look like a replacement.
  Node* old = Find(key.key);
  if (old != nullptr && old->isDirectory) {
    return Failure(OsErrorKind::IsADirectory, path, OsStep::Create);
  }
  if (old != nullptr && (old->writers > 0 || old->readers > 0 || old->sealed)) {
    return Failure(OsErrorKind::SharingViolation, path, OsStep::Create);
  }
  Node& node = nodes_[key.key];
  node.bytes.assign(bytes);
  // A replaced file keeps its access unless the caller asks for owner-only access.
  if (old == nullptr || access == platform::FileAccess::OwnerOnly) node.access = access;
  return platform::Ok();
}

Status MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  const Key source = KeyOf(from);
  const Key target = KeyOf(to);
  const Result<Node*> node = Entry(from, source);
  if (node.failed()) return node.error();
  if (Status where = CheckEntryPath(to, target); where.failed()) return where.error();
  if (node.value()->writers > 0 || node.value()->readers > 0 || node.value()->sealed) {
    return Failure(OsErrorKind::SharingViolation, from);
  }
  // Renaming onto itself also counts as AlreadyExists, since renames never replace.
  if (target.key == source.key || Find(target.key) != nullptr) {
    return Failure(OsErrorKind::AlreadyExists, to);
  }
  // For example, "d" to "d/e" matches the prefix "d/" and is refused with Other.
  if (target.key.compare(0, source.key.size() + 1, source.key + "/") == 0) {
    return Failure(OsErrorKind::Other, to);  // a directory into itself
  }
  // The entry and, for a directory, everything below it. As on Windows, a directory with a
  // held file inside cannot be moved.
  const std::string prefix = source.key + "/";
  // Descendants only; the entry itself was checked for holds above.
  for (auto it = nodes_.lower_bound(prefix);
       it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    if (it->second.writers > 0 || it->second.readers > 0) {
      return Failure(OsErrorKind::AccessDenied, from);
    }
  }
  // The nodes are collected apart from nodes_ and merged after the loop, so that keys inserted
  // under the new name cannot be revisited by the running iteration.
  std::map<std::string, Node> moved;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (it->first == source.key || it->first.compare(0, prefix.size(), prefix) == 0) {
      // Keeping the tail after the source key maps "a" and "a/x" to "b" and "b/x".
      moved.emplace(target.key + it->first.substr(source.key.size()), std::move(it->second));
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  nodes_.merge(moved);
  return platform::Ok();
}

Status MemoryFileSystem::RemoveFile(const std::string& path) {
  const Key key = KeyOf(path);
  const Result<Node*> node = Entry(path, key);
  if (node.failed()) return node.error();
  if (node.value()->isDirectory) return Failure(OsErrorKind::IsADirectory, path);
  if (node.value()->writers > 0 || node.value()->readers > 0) {
    return Failure(OsErrorKind::SharingViolation, path);
  }
  // A sealed file can still be removed; only holds block it.
  nodes_.erase(key.key);
  return platform::Ok();
}

Status MemoryFileSystem::MakeDirectory(const std::string& path) {
  const Key key = KeyOf(path);
  if (Status where = CheckEntryPath(path, key); where.failed()) {
    // The root, "." and "..": they exist already.
    if (where.error().kind == OsErrorKind::Other) return Failure(OsErrorKind::AlreadyExists, path);
    return where;
  }
  if (Find(key.key) != nullptr) return Failure(OsErrorKind::AlreadyExists, path);
  nodes_[key.key].isDirectory = true;
  return platform::Ok();
}

Status MemoryFileSystem::DeleteDirectory(const std::string& path) {
  const Key key = KeyOf(path);
  const Result<Node*> node = Entry(path, key);
  if (node.failed()) return node.error();
  if (!node.value()->isDirectory) return Failure(OsErrorKind::NotADirectory, path);
  // As the POSIX backend reports a directory that is not empty.
  if (HasChildren(key.key)) return Failure(OsErrorKind::AlreadyExists, path);
  nodes_.erase(key.key);
  return platform::Ok();
}

bool MemoryFileSystem::FileExists(const std::string& path) {
  const Key key = KeyOf(path);
  // A path naming no entry, or whose parent is a file, is never a file.
  const Node* node = key.namesEntry ? Find(key.key) : nullptr;
  return node != nullptr && !node->isDirectory && IsDirectoryKey(ParentOf(key.key));
}

bool MemoryFileSystem::DirectoryExists(const std::string& path) {
  // The root, "." and ".." all map to "", which always exists.
  return IsDirectoryKey(KeyOf(path).key);
}

Result<std::unique_ptr<platform::HeldFile>> MemoryFileSystem::CreateHeldFile(
    const std::string& path) {
  const Key key = KeyOf(path);
  if (Status where = CheckEntryPath(path, key); where.failed()) return where.error();
  if (Find(key.key) != nullptr) return Failure(OsErrorKind::AlreadyExists, path);
  // This inserts an empty file node, whose writer count HeldNewFile's Hold raises to one before
  // any other call can see it.
  nodes_[key.key];
  return std::unique_ptr<platform::HeldFile>(new HeldNewFile(*this, key.key, path));
}

void MemoryFileSystem::AddDirectories(const std::string& path) {
  std::string key = KeyOf(path).key;
  // Walks up to the root, marking each step a directory, even one that was a file. For example,
  // "a/b" marks "a/b" and then "a".
  while (!key.empty()) {
    nodes_[key].isDirectory = true;
    key = ParentOf(key);
  }
}

void MemoryFileSystem::AddFile(const std::string& path, std::string bytes) {
  const std::string key = KeyOf(path).key;
  AddDirectories(ParentOf(key));
  Node& node = nodes_[key];
  // The flag is cleared even on a directory node, whose children then stay in place.
  node.isDirectory = false;
  node.bytes = std::move(bytes);
}

std::optional<std::string> MemoryFileSystem::Content(const std::string& path) const {
  const Node* node = Find(KeyOf(path).key);
  if (node == nullptr || node->isDirectory) return std::nullopt;
  return node->bytes;
}

bool MemoryFileSystem::IsSealed(const std::string& path) const {
  const Node* node = Find(KeyOf(path).key);
  return node != nullptr && node->sealed;
}

std::optional<platform::FileAccess> MemoryFileSystem::AccessOf(const std::string& path) const {
  const Node* node = Find(KeyOf(path).key);
  if (node == nullptr || node->isDirectory) return std::nullopt;
  return node->access;
}

std::unique_ptr<MemoryFileSystem::Hold> MemoryFileSystem::HoldOpen(const std::string& path,
                                                                   HoldMode mode) {
  const std::string key = KeyOf(path).key;
  const Node* node = Find(key);
  // EXPECT_TRUE records a failure but carries on, so the Hold is still built, and its constructor
  // inserts an empty node for a missing file.
  EXPECT_TRUE(node != nullptr && !node->isDirectory) << "no file to hold at " << path;
  return std::make_unique<Hold>(*this, key, mode);
}

}  // namespace korvel::testing
