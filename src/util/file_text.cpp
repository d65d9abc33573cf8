/*
 * Reads and writes whole files through the platform file system and turns its failures into
 * korvel::Error with fixed message texts. Reads pass a byte cap to the file system and throw when
 * it reports a failure. Writes go through a helper that retries once after creating one missing
 * directory level. A second helper then maps whatever failure is left to an Error. Scans list the
 * plain files of a directory with a pause per entry, and deletion works from such a scan.
 */
#include "util/file_text.h"

#include "util/error.h"
#include "util/paths.h"
#include "util/system_error.h"
#include "util/text.h"

namespace korvel::util {
namespace {

// The message for a directory that could not be created, by the kind of failure.
std::string DirectoryCreationMessage(const platform::OsError& error) {
  // Common kinds get fixed texts; any other kind falls back to its number, so an unlisted kind
  // with code 5 gives "I/O error 5".
  switch (error.kind) {
    case platform::OsErrorKind::FileNotFound:
      return "File not found";
    case platform::OsErrorKind::PathNotFound:
      return "Invalid filename";
    case platform::OsErrorKind::TooManyOpenFiles:
      return "Too many open files";
    case platform::OsErrorKind::AccessDenied:
      return "File access denied";
    default:
      return "I/O error " + std::to_string(error.code);
  }
}

}  // namespace

std::string CannotOpenMessage(const std::string& path, const platform::OsError& error) {
  // Trailing periods, blanks and line breaks are cut from the system description, so the path
  // sentence is followed by a clean text.
  return "Cannot open file \"" + path + "\". " +
         DescriptionWithoutTrailingPeriods(error.description);
}

std::string CannotCreateMessage(const std::string& path, const platform::OsError& error) {
  return "Cannot create file \"" + path + "\". " +
         DescriptionWithoutTrailingPeriods(error.description);
}

std::string ReadFileText(platform::FileSystem& files, const std::string& path,
                         std::uint64_t maxBytes) {
  platform::Result<std::string> content = files.ReadWholeFile(path, maxBytes);
  // The system code travels on the Error for the event log; the head read below raises its Error
  // without a code.
  if (content.failed()) throw Error(CannotOpenMessage(path, content.error()), content.error().code);
  return std::move(content).value();
}

std::string ReadFileHead(platform::FileSystem& files, const std::string& path,
                         std::uint64_t maxBytes) {
  platform::Result<std::string> content = files.ReadFileHead(path, maxBytes);
  if (content.failed()) throw Error(CannotOpenMessage(path, content.error()));
  return std::move(content).value();
}

std::vector<std::string> ReadFileLines(platform::FileSystem& files, const std::string& path,
                                       std::uint64_t maxBytes) {
  // Because SplitLines is used, a NUL byte ends the text and a final line break adds no empty
  // line.
  return SplitLines(ReadFileText(files, path, maxBytes));
}

namespace {

// Writes, and when the file's directory is missing creates it (one level) and writes again.
// The write comes first: the directory is almost always there, and asking costs a call.
template <typename Write>
platform::Status WriteCreatingDirectory(platform::FileSystem& files, const std::string& path,
                                        Write write) {
  platform::Status written = write();
  // Only a missing path can be helped by making a directory; success or any other failure goes
  // back unchanged.
  if (written.ok() || written.error().kind != platform::OsErrorKind::PathNotFound) return written;
  const std::string dir = DirectoryPart(path);
  // With no directory part, or a directory that already exists, creating cannot help, so the first
  // failure is returned.
  if (dir.empty() || files.DirectoryExists(dir)) return written;
  const platform::Status created = files.MakeDirectory(dir);
  // A failed creation throws the directory message here, instead of the write's own failure.
  if (created.failed())
    throw Error(DirectoryCreationMessage(created.error()), created.error().code);
  return write();
}

void RaiseWriteFailure(const std::string& path, const platform::Status& written) {
  if (written.ok()) return;
  // A failure in the write step itself gets a generic text without path or code; a failure in any
  // other step names the file.
  if (written.error().step == platform::OsStep::Write) throw Error("Stream write error");
  throw Error(CannotCreateMessage(path, written.error()), written.error().code);
}

}  // namespace

void WriteFileText(platform::FileSystem& files, const std::string& path, std::string_view text) {
  RaiseWriteFailure(
      path, WriteCreatingDirectory(files, path, [&] { return files.WriteWholeFile(path, text); }));
}

void CreateNewFileText(platform::FileSystem& files, const std::string& path, std::string_view text,
                       platform::FileAccess access) {
  RaiseWriteFailure(path, WriteCreatingDirectory(files, path, [&] {
                      return files.CreateNewFile(path, text, access);
                    }));
}

std::vector<std::string> ScanFileNames(platform::FileSystem& files, platform::Clock& clock,
                                       const std::string& dir, const std::string& mask,
                                       std::int32_t scanPauseMs) {
  std::vector<std::string> names;
  // A directory that cannot be listed has nothing to serve in this pass.
  platform::Result<std::vector<platform::DirEntry>> entries =
      files.Scan(dir, mask, platform::ScanFilter::PlainFiles);
  if (entries.failed()) return names;
  for (auto& entry : entries.value()) {
    // The pause comes before the name check, so "." and ".." also cost one pause each.
    clock.Pause(scanPauseMs);
    if (entry.name != "." && entry.name != "..") names.push_back(std::move(entry.name));
  }
  return names;
}

void DeleteMatchingFiles(platform::FileSystem& files, platform::Clock& clock,
                         const std::string& dir, const std::string& mask,
                         std::int32_t scanPauseMs) {
  // The whole list is taken before anything is removed, so deleting does not disturb the scan.
  const std::vector<std::string> names = ScanFileNames(files, clock, dir, mask, scanPauseMs);
  // A file that cannot be deleted stays; the others go all the same.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    // The path is built as dir + name, which is why dir must already end in the delimiter.
    platform::IgnoreFailure(files.RemoveFile(dir + *it));
  }
}

}  // namespace korvel::util
