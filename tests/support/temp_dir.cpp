/*
 * Implements TempDir. The constructor makes a randomly named directory under the system temporary
 * directory, trying up to 100 names. It stores the path with a trailing delimiter, and the
 * destructor removes the whole tree through RemoveTree. Read, Write, Exists and MakeDir resolve
 * relative names against that path with std::filesystem.
 */
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/platform.h"
#include "support/file_access.h"

namespace fs = std::filesystem;

namespace korvel::testing {

TempDir::TempDir() {
  // create_directory reports whether it made the directory, so a name that another test
  // took meanwhile is never shared.
  std::random_device seed;
  std::mt19937 random(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    // Example: a draw of 1234567890 gives 1234567890 % 100000000 = 34567890, so the candidate is
    // korvel-test-34567890.
    const fs::path candidate = base / ("korvel-test-" + std::to_string(random() % 100000000u));
    if (fs::create_directory(candidate)) path_ = candidate.string() + platform::kPathDelimiter;
  }
  if (path_.empty()) throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::operator/(std::string_view name) const {
  std::string path = path_ + std::string(name);
  // The loop starts at path_.size(), so only the appended part is rewritten and the base path
  // stays as it was. On a platform whose delimiter is a backslash, "a/b" becomes "a\b".
  for (std::size_t i = path_.size(); i < path.size(); ++i) {
    if (path[i] == '/') path[i] = platform::kPathDelimiter;
  }
  return path;
}

void TempDir::Write(std::string_view relative, std::string_view bytes) const {
  const fs::path target = fs::path(path_) / relative;
  // Missing parent directories are made first, so Write("x/y/z", ...) works in an empty directory;
  // an existing file is truncated.
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Read(std::string_view relative) const {
  std::ifstream in(fs::path(path_) / relative, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + std::string(relative));
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool TempDir::Exists(std::string_view relative) const {
  std::error_code ignored;
  // symlink_status counts a dangling symbolic link as existing, where following the link would say
  // it does not. An error counts as not existing.
  return fs::exists(fs::symlink_status(fs::path(path_) / relative, ignored));
}

void TempDir::MakeDir(std::string_view relative) const {
  fs::create_directories(fs::path(path_) / relative);
}

}  // namespace korvel::testing
