/*
 * Parses the settings file's lines into directory pairs and worker settings. The text first loses
 * a leading byte-order mark and is split into lines. Each key is then looked up through
 * util::ValueOf, and values that are missing or do not parse keep the defaults of WorkerSettings.
 * Each directory pair derives its two control directories by appending the protocol's control
 * directory name and a delimiter to its link and response directories.
 */
#include "relay/settings.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/platform.h"
#include "util/file_text.h"
#include "util/paths.h"
#include "util/protocol.h"
#include "util/text.h"

namespace korvel::relay {
namespace {

constexpr std::string_view kLinkDirKey = "LINKFILEDIR";
constexpr std::string_view kResponseDirKey = "RESPONSEDIR";

std::string DirectoryValue(const std::vector<std::string>& lines, std::string_view key) {
  // The value is trimmed and then given a trailing delimiter, so a pair's directories can be
  // joined directly to file names.
  return util::WithTrailingDelimiter(util::Trim(util::ValueOf(lines, key)));
}

std::string ControlDirOf(const std::string& dir) {
  // dir already ends in the delimiter, so the control directory of D is D, then the control name,
  // then one more delimiter.
  return dir + std::string(protocol::kControlDirName) + platform::kPathDelimiter;
}

std::int32_t IntegerValue(const std::vector<std::string>& lines, std::string_view key,
                          std::int32_t fallback) {
  return util::ParseInteger(util::ValueOf(lines, key)).value_or(fallback);
}

// A byte count: a positive number, else the default.
std::uint64_t ByteCountValue(const std::vector<std::string>& lines, std::string_view key,
                             std::uint64_t fallback) {
  const std::optional<std::int32_t> value = util::ParseInteger(util::ValueOf(lines, key));
  // Zero and negative values count as invalid: "0" or "-5" yields the fallback, while "4096"
  // yields 4096.
  return value && *value > 0 ? static_cast<std::uint64_t>(*value) : fallback;
}

// First character of the value, upper-cased: "Y" or "T" is on, anything else off; an
// empty value keeps the default.
bool FlagValue(const std::vector<std::string>& lines, std::string_view key, bool fallback) {
  const std::string value = util::ValueOf(lines, key);
  if (value.empty()) return fallback;
  // The value is not trimmed, so " yes" starts with a blank and turns the flag off rather than
  // keeping the default.
  const char first = util::UpperAscii(value.substr(0, 1))[0];
  return first == 'Y' || first == 'T';
}

DirectoryPair MakePair(std::string linkDir, std::string responseDir) {
  DirectoryPair pair;
  // The control directories are computed before the moves below, since the moves leave linkDir and
  // responseDir in an unspecified state.
  pair.linkControlDir = ControlDirOf(linkDir);
  pair.responseControlDir = ControlDirOf(responseDir);
  pair.linkDir = std::move(linkDir);
  pair.responseDir = std::move(responseDir);
  return pair;
}

}  // namespace

std::string SettingsPath(const std::string& executablePath) {
  return util::ChangeFileExt(executablePath, protocol::kSettingsExtension);
}

std::vector<std::string> SettingsLines(std::string_view text) {
  // The mark is checked and dropped on the view itself, so no copy of the text is made before
  // splitting.
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  return util::SplitLines(text);
}

std::vector<std::string> ReadSettingsLines(platform::FileSystem& files, const std::string& path) {
  return SettingsLines(util::ReadFileText(files, path));
}

std::vector<DirectoryPair> ReadDirectoryPairs(const std::vector<std::string>& lines) {
  std::vector<DirectoryPair> pairs;
  // The unsuffixed pair is always first, even when neither key is set, so the result never has
  // fewer than one pair.
  pairs.push_back(
      MakePair(DirectoryValue(lines, kLinkDirKey), DirectoryValue(lines, kResponseDirKey)));

  const std::string suffixedLinkKey = std::string(kLinkDirKey) + ".";
  std::vector<std::string> suffixes;
  for (const auto& line : lines) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view name = std::string_view(line).substr(0, eq);
    // Names are compared without regard to case and without trimming, so "linkfiledir.b" and
    // "LINKFILEDIR.B" both yield the suffix "B".
    if (!util::StartsWithIgnoreCaseAscii(name, suffixedLinkKey)) continue;
    std::string suffix = util::UpperAscii(name.substr(suffixedLinkKey.size()));
    // Suffixes are upper-cased and kept in first-seen order without duplicates, so "LinkFileDir.a"
    // and "LINKFILEDIR.A" make one pair, not two.
    if (std::find(suffixes.begin(), suffixes.end(), suffix) == suffixes.end()) {
      suffixes.push_back(std::move(suffix));
    }
  }
  for (const auto& suffix : suffixes) {
    pairs.push_back(MakePair(DirectoryValue(lines, suffixedLinkKey + suffix),
                             DirectoryValue(lines, std::string(kResponseDirKey) + "." + suffix)));
  }
  return pairs;
}

WorkerSettings ReadWorkerSettings(const std::vector<std::string>& lines) {
  WorkerSettings settings;
  // Each field is passed its own default as fallback, so an absent or unparsable value leaves the
  // default of WorkerSettings.
  settings.filesPerCycle = IntegerValue(lines, "FILESPERCYCLE", settings.filesPerCycle);
  settings.fileInterval = IntegerValue(lines, "FILEINTERVAL", settings.fileInterval);
  // The name looked up includes the asterisk, the same name the settings check accepts as known.
  settings.useControlFile = FlagValue(lines, "USECONTROLFILE*", settings.useControlFile);
  settings.keepHlf = FlagValue(lines, "KEEPHLF", settings.keepHlf);
  settings.scanPause = IntegerValue(lines, "SCANPAUSE", settings.scanPause);
  settings.stepPause = IntegerValue(lines, "STEPPAUSE", settings.stepPause);
  settings.childTimeout = IntegerValue(lines, "CHILDTIMEOUT", settings.childTimeout);
  // Kept as trimmed text; an empty result leaves the choice of store to the default.
  settings.environmentStore = util::Trim(util::ValueOf(lines, "ENVSTORE"));
  settings.logRequests = FlagValue(lines, "LOGREQUESTS", settings.logRequests);
  settings.wakeOnChange = FlagValue(lines, "WAKEONCHANGE", settings.wakeOnChange);
  // The caps go through ByteCountValue, so 0 or a negative number keeps the default cap rather
  // than meaning no limit.
  settings.maxRequestBytes = ByteCountValue(lines, "MAXREQUESTBYTES", settings.maxRequestBytes);
  settings.maxLogBytes = ByteCountValue(lines, "MAXLOGBYTES", settings.maxLogBytes);
  settings.maxResponseBytes = ByteCountValue(lines, "MAXRESPONSEBYTES", settings.maxResponseBytes);
  return settings;
}

}  // namespace korvel::relay
