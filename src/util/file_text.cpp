#include "util/file_text.h"

#include "util/error.h"
#include "util/paths.h"
#include "util/system_error.h"
#include "util/text.h"

namespace korvel::util {
namespace {

// The message for a directory that could not be created, by the kind of failure.
std::string DirectoryCreationMessage(const platform::OsError& error) {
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
  return "Cannot open file \"" + path + "\". " +
         DescriptionWithoutTrailingPeriods(error.description);
}

std::string CannotCreateMessage(const std::string& path, const platform::OsError& error) {
  return "Cannot create file \"" + path + "\". " +
         DescriptionWithoutTrailingPeriods(error.description);
}

std::string ReadFileText(platform::FileSystem& files, const std::string& path) {
  platform::ReadOutcome outcome = files.ReadWholeFile(path);
  if (outcome.error) throw Error(CannotOpenMessage(path, outcome.error), outcome.error.code);
  return std::move(outcome.bytes);
}

std::vector<std::string> ReadFileLines(platform::FileSystem& files, const std::string& path) {
  return SplitLines(ReadFileText(files, path));
}

void WriteFileText(platform::FileSystem& files, const std::string& path, std::string_view text) {
  const std::string dir = DirectoryPart(path);
  if (!dir.empty() && !files.DirectoryExists(dir)) {
    const platform::OsError error = files.CreateDirectory(dir);
    if (error) throw Error(DirectoryCreationMessage(error), error.code);
  }
  const platform::WriteOutcome outcome = files.WriteWholeFile(path, text);
  switch (outcome.stage) {
    case platform::WriteOutcome::Stage::Done:
      return;
    case platform::WriteOutcome::Stage::Create:
      throw Error(CannotCreateMessage(path, outcome.error), outcome.error.code);
    case platform::WriteOutcome::Stage::Write:
      throw Error("Stream write error");
  }
}

std::vector<std::string> ScanFileNames(platform::FileSystem& files, platform::Clock& clock,
                                       const std::string& dir, const std::string& mask,
                                       std::int32_t scanPauseMs) {
  std::vector<std::string> names;
  for (auto& entry : files.Scan(dir, mask, platform::ScanFilter::PlainFiles)) {
    clock.Pause(scanPauseMs);
    if (entry.name != "." && entry.name != "..") names.push_back(std::move(entry.name));
  }
  return names;
}

void DeleteMatchingFiles(platform::FileSystem& files, platform::Clock& clock,
                         const std::string& dir, const std::string& mask,
                         std::int32_t scanPauseMs) {
  const std::vector<std::string> names = ScanFileNames(files, clock, dir, mask, scanPauseMs);
  for (auto it = names.rbegin(); it != names.rend(); ++it) files.DeleteFile(dir + *it);
}

}  // namespace korvel::util
