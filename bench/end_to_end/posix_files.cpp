/*
 * Thin POSIX wrappers for the end-to-end benchmark's client side and floor. Each failure throws a
 * std::runtime_error, built by Fail from the operation, the path and the strerror text. The one
 * exception is Exists, which reports a failed stat as false.
 */
#include "posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace korvel::bench {
namespace {

// The message takes its text from errno at the moment it is built.
[[noreturn]] void Fail(const char* what, const std::string& path) {
  throw std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(errno));
}

}  // namespace

void WriteFile(const std::string& path, std::string_view bytes) {
  // Creates or truncates the file with owner-only permission 0600. O_CLOEXEC keeps the descriptor
  // out of any child started later.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot create", path);
  std::size_t done = 0;
  // Loops because write may take fewer bytes than asked. An interrupted write is retried from the
  // same offset.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      Fail("cannot write", path);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::string ReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open", path);
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Stops at end of file (0), and also on any read error other than EINTR. In both cases it
    // returns the bytes read so far.
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

void Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) Fail("cannot rename", from);
}

void Remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) Fail("cannot remove", path);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> NamesEndingWith(const std::string& dir, std::string_view suffix) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) Fail("cannot list", dir);
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name = entry->d_name;
    // A name must be strictly longer than the suffix, so a file named exactly ".hlf" is skipped.
    // The names come in readdir's order, unsorted.
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
      names.emplace_back(name);
    }
  }
  ::closedir(d);
  return names;
}

// Does nothing when the path already exists; on failure create_directories throws its own
// filesystem_error.
void MakeDirs(const std::string& path) { std::filesystem::create_directories(path); }

}  // namespace korvel::bench
