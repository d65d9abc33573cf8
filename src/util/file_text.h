#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace korvel::util {

// The most a whole-file read takes unless the caller sets its own cap: requests, key files,
// log files and responses are small, and a file that someone else may write must not decide
// how much memory the service takes.
inline constexpr std::uint64_t kDefaultMaxFileBytes = 16 * 1024 * 1024;

// Whole content of a file, byte for byte. Raises korvel::Error "Cannot open file ..." when
// the file cannot be opened or holds more than maxBytes bytes.
std::string ReadFileText(platform::FileSystem& files, const std::string& path,
                         std::uint64_t maxBytes = kDefaultMaxFileBytes);
// The first maxBytes bytes of a file (all of it when shorter); fails as ReadFileText.
std::string ReadFileHead(platform::FileSystem& files, const std::string& path,
                         std::uint64_t maxBytes);
// ReadFileText split into lines (SplitLines).
std::vector<std::string> ReadFileLines(platform::FileSystem& files, const std::string& path,
                                       std::uint64_t maxBytes = kDefaultMaxFileBytes);

// Creates or replaces the file with text, creating its directory (one level) when missing.
// Raises korvel::Error with the texts of the file helpers on failure.
void WriteFileText(platform::FileSystem& files, const std::string& path, std::string_view text);
// As WriteFileText, but the file must not exist yet and gets the given access: for copies of
// what a client sent, which nobody may have prepared and nobody else may read.
void CreateNewFileText(platform::FileSystem& files, const std::string& path, std::string_view text,
                       platform::FileAccess access);

// Names of the plain files of dir matching mask, pausing scanPauseMs after each entry the
// scan returns.
std::vector<std::string> ScanFileNames(platform::FileSystem& files, platform::Clock& clock,
                                       const std::string& dir, const std::string& mask,
                                       std::int32_t scanPauseMs);

// Deletes the plain files of dir (ending in the delimiter) that match mask, last listed
// first, passing over failures; pauses scanPauseMs per entry the scan returns.
void DeleteMatchingFiles(platform::FileSystem& files, platform::Clock& clock,
                         const std::string& dir, const std::string& mask, std::int32_t scanPauseMs);

// "Cannot open file" / "Cannot create file" message texts.
std::string CannotOpenMessage(const std::string& path, const platform::OsError& error);
std::string CannotCreateMessage(const std::string& path, const platform::OsError& error);

}  // namespace korvel::util
