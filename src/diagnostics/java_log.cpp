/*
 * Answers a log request. It finds the library directory through HICOL_LIB_PATH, reads the
 * appender's log path from the properties file there, and collects the base log with its
 * rolled-over siblings. These go after the OK prefix, newest first, within a byte budget. Any
 * failure becomes the error prefix plus a message: the two setup checks return one directly, and
 * any std::exception thrown while reading is caught at the top.
 */
#include "diagnostics/java_log.h"

#include <exception>
#include <string_view>
#include <vector>

#include "diagnostics/log_order.h"
#include "platform/platform.h"
#include "util/file_text.h"
#include "util/paths.h"
#include "util/protocol.h"
#include "util/text.h"

namespace korvel::diagnostics {
namespace {

constexpr std::string_view kLibraryPathVariable = "HICOL_LIB_PATH";
constexpr std::string_view kPropertiesFileName = "log4j.properties";
constexpr std::string_view kLogFileKey = "log4j.appender.A2.File";
constexpr std::string_view kNotSet = "HICOL_LIB_PATH environment variable not set";
constexpr std::string_view kNoSuchPath =
    "HICOL_LIB_PATH environment variable set, but the path does not exist";

std::string ErrorAnswer(std::string_view message) {
  return std::string(protocol::kErrorPrefix) + std::string(message);
}

// The base log file and its rolled-over siblings: the base path followed by ".*", where a
// trailing ".*" also matches the base name alone.
std::vector<std::string> ListLogFiles(platform::FileSystem& files, platform::Clock& clock,
                                      const std::string& basePath, std::int32_t scanPauseMs) {
  // The paths are built as logDir + name, so the directory part is used as a prefix:
  // "/logs/app.log" gives the mask "app.log.*", which matches app.log, app.log.1 and so on.
  const std::string logDir = util::DirectoryPart(basePath);
  const std::string mask = util::FileNamePart(basePath) + ".*";
  std::vector<std::string> paths;
  for (const std::string& name : util::ScanFileNames(files, clock, logDir, mask, scanPauseMs)) {
    paths.push_back(logDir + name);
  }
  return paths;
}

std::string CollectOrFail(platform::FileSystem& files, platform::Clock& clock,
                          platform::ProcessEnvironment& environment, std::int32_t scanPauseMs,
                          std::uint64_t maxBytes) {
  const std::string libraryPath = environment.Get(std::string(kLibraryPathVariable));
  // A variable that is blank or holds only whitespace counts as not set.
  if (util::Trim(libraryPath).empty()) return ErrorAnswer(kNotSet);
  if (!files.DirectoryExists(libraryPath)) return ErrorAnswer(kNoSuchPath);

  const std::string propertiesPath =
      util::WithTrailingDelimiter(libraryPath) + std::string(kPropertiesFileName);
  const std::string logValue =
      util::ValueOf(util::ReadFileLines(files, propertiesPath, maxBytes), kLogFileKey);
  // Forward slashes in the property value are rewritten to the platform delimiter before the path
  // is used.
  const std::string basePath = util::ReplaceChar(logValue, '/', platform::kPathDelimiter);

  // The files together stay within maxBytes: each read may take only what the files before
  // it left over.
  std::vector<KeyedLogFile> keyed;
  std::uint64_t total = 0;
  for (std::string& path : ListLogFiles(files, clock, basePath, scanPauseMs)) {
    // With a maxBytes of 100 and a first file of 70 bytes, the second read may take at most 30.
    const std::string content = util::ReadFileText(files, path, maxBytes - total);
    total += content.size();
    keyed.push_back({TimeKey(content), std::move(path)});
  }

  // Each file is read again for the answer: it may have grown since its key was taken.
  std::string answer;
  // The reserve is only a hint taken from the first pass; files that have grown since may need
  // more.
  answer.reserve(static_cast<std::size_t>(protocol::kOkPrefix.size() + total));
  answer += protocol::kOkPrefix;
  // The budget starts again at maxBytes, and each read is capped at what is left, so regrown files
  // still cannot push the body past maxBytes.
  std::uint64_t left = maxBytes;
  for (const std::string& path : OrderNewestFirst(keyed)) {
    const std::string content = util::ReadFileText(files, path, left);
    left -= content.size();
    answer += content;
  }
  return answer;
}

}  // namespace

std::string CollectJavaLog(platform::FileSystem& files, platform::Clock& clock,
                           platform::ProcessEnvironment& environment, std::int32_t scanPauseMs,
                           std::uint64_t maxBytes) {
  try {
    return CollectOrFail(files, clock, environment, scanPauseMs, maxBytes);
  } catch (const std::exception& failure) {
    // The exception's message becomes the text of the error answer.
    return ErrorAnswer(failure.what());
  }
}

}  // namespace korvel::diagnostics
