/*
 * Checks a settings file without starting the worker, collecting one finding text per problem.
 * CheckSettings reads the file and notes a byte-order mark. CheckLines then judges each line
 * against the table of known keys, and CheckPairs tests the directories of each pair that
 * ReadDirectoryPairs yields. Last come the key file and the child program. Directory checks write
 * and remove a probe file in each existing configured directory, so the check does touch the file
 * system.
 */
#include "relay/settings_check.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "platform/platform.h"
#include "relay/settings.h"
#include "util/file_text.h"
#include "util/paths.h"
#include "util/protocol.h"
#include "util/system_error.h"
#include "util/text.h"

namespace korvel::relay {
namespace {

enum class ValueForm { Directory, Integer, Flag, Text };

struct KnownKey {
  std::string_view name;
  ValueForm form;
};

// Exact names, matched without regard to case; suffixed directory keys are recognised separately
// in FormOf, and the template count must equal the number of entries.
constexpr std::array<KnownKey, 12> kKnownKeys{{
    {"LINKFILEDIR", ValueForm::Directory},
    {"RESPONSEDIR", ValueForm::Directory},
    {"FILESPERCYCLE", ValueForm::Integer},
    {"FILEINTERVAL", ValueForm::Integer},
    {"USECONTROLFILE*", ValueForm::Flag},
    {"KEEPHLF", ValueForm::Flag},
    {"ENVSTORE", ValueForm::Text},
    {"SCANPAUSE", ValueForm::Integer},
    {"STEPPAUSE", ValueForm::Integer},
    {"CHILDTIMEOUT", ValueForm::Integer},
    {"LOGREQUESTS", ValueForm::Flag},
    {"WAKEONCHANGE", ValueForm::Flag},
}};

constexpr std::string_view kSuffixedLinkKey = "LINKFILEDIR.";
constexpr std::string_view kSuffixedResponseKey = "RESPONSEDIR.";
constexpr std::string_view kEnvironmentPrefix = "ENV-";
// The name of the probe file that CheckDirectory writes into each existing directory and removes
// again.
constexpr std::string_view kProbeName = ".korvelholsvc-check";

// Known names are tried first, then the two suffixed prefixes; the name is not trimmed here, so "
// KEEPHLF" gives no form.
std::optional<ValueForm> FormOf(std::string_view name) {
  for (const KnownKey& key : kKnownKeys) {
    if (util::EqualsIgnoreCaseAscii(name, key.name)) return key.form;
  }
  if (util::StartsWithIgnoreCaseAscii(name, kSuffixedLinkKey) ||
      util::StartsWithIgnoreCaseAscii(name, kSuffixedResponseKey)) {
    return ValueForm::Directory;
  }
  return std::nullopt;
}

bool IsEnvironmentEntry(std::string_view name) {
  // Unlike other keys, environment entries are recognised after trimming, so " ENV-PATH" still
  // counts and is never judged further.
  return util::StartsWithIgnoreCaseAscii(util::Trim(name), kEnvironmentPrefix);
}

std::string At(std::size_t lineIndex) { return "line " + std::to_string(lineIndex + 1) + ": "; }

void CheckLines(const std::vector<std::string>& lines, std::vector<std::string>& findings) {
  std::vector<std::string> seen;  // upper-cased names, by line
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      // An empty entry keeps seen aligned with line indexes, so a repeat's line number can be
      // computed from its position in seen.
      seen.emplace_back();
      if (!util::Trim(line).empty()) findings.push_back(At(i) + "no \"=\"; the line is ignored");
      continue;
    }
    const std::string name = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    seen.push_back(util::UpperAscii(name));
    if (IsEnvironmentEntry(name)) continue;

    const std::string trimmed = util::Trim(name);
    const std::optional<ValueForm> form = FormOf(name);
    if (!form) {
      // The untrimmed name failed to match, so if the trimmed name matches, blanks around the name
      // are what keep it from counting.
      if (FormOf(trimmed)) {
        findings.push_back(At(i) + "blank around the name \"" + trimmed +
                           "\" before \"=\"; the key matches no setting and is ignored");
      } else {
        findings.push_back(At(i) + "unknown key \"" + name + "\"; the line is ignored");
      }
      continue;
    }
    const auto earlier = std::find(seen.begin(), seen.end() - 1, seen.back());
    if (earlier != seen.end() - 1) {
      findings.push_back(At(i) + "\"" + name + "\" repeats line " +
                         std::to_string(earlier - seen.begin() + 1) + "; only the first counts");
      continue;
    }
    // Empty values are passed over; only a non-empty value that ParseInteger rejects is reported.
    if (*form == ValueForm::Integer && !value.empty() && !util::ParseInteger(value)) {
      findings.push_back(At(i) + "\"" + value + "\" is not a number; " + name +
                         " keeps its default");
    }
    // Mirrors FlagValue, which reads the untrimmed first character: a leading blank turns the flag
    // off whatever follows it.
    if (*form == ValueForm::Flag && !value.empty() && util::Trim(value.substr(0, 1)).empty()) {
      findings.push_back(At(i) + "blank after \"=\"; " + name +
                         " is off, since only a first letter Y or T turns it on");
    }
    // A suffixed response key needs a link key with the same suffix, since ReadDirectoryPairs
    // makes pairs only from LINKFILEDIR. suffixes.
    if (util::StartsWithIgnoreCaseAscii(name, kSuffixedResponseKey)) {
      const std::string linkName =
          std::string(kSuffixedLinkKey) + name.substr(kSuffixedResponseKey.size());
      // Searches every line, before and after this one, comparing untrimmed names without regard
      // to case.
      const bool hasLink = std::any_of(lines.begin(), lines.end(), [&](const std::string& other) {
        const std::size_t otherEq = other.find('=');
        return otherEq != std::string::npos &&
               util::EqualsIgnoreCaseAscii(std::string_view(other).substr(0, otherEq), linkName);
      });
      if (!hasLink) {
        findings.push_back(At(i) + "no " + linkName + " line; " + name + " makes no pair");
      }
    }
  }
}

void CheckDirectory(platform::FileSystem& files, const std::string& role, const std::string& dir,
                    bool mustExist, std::vector<std::string>& findings) {
  // A missing directory is reported only when mustExist is set; either way, a missing directory
  // skips the write probe.
  if (!files.DirectoryExists(dir)) {
    if (mustExist) findings.push_back(role + " \"" + dir + "\" does not exist");
    return;
  }
  const std::string probe = dir + std::string(kProbeName);
  // Writing an empty file is the writability test, and the write's error description goes into the
  // finding.
  const platform::Status written = files.WriteWholeFile(probe, "");
  if (written.failed()) {
    findings.push_back(role + " \"" + dir + "\" cannot be written: " +
                       util::DescriptionWithoutTrailingPeriods(written.error().description));
    return;
  }
  // A failed removal is ignored, because the probe has already shown that the directory can be
  // written.
  platform::IgnoreFailure(files.RemoveFile(probe));
}

void CheckPairs(platform::FileSystem& files, const std::vector<std::string>& lines,
                std::vector<std::string>& findings) {
  for (std::string_view key : {std::string_view("LINKFILEDIR"), std::string_view("RESPONSEDIR")}) {
    // A missing or blank value is reported, but a pair is still built from it below.
    if (util::Trim(util::ValueOf(lines, key)).empty()) {
      findings.push_back(std::string(key) + " is not set; the root directory is used");
    }
  }
  const std::vector<DirectoryPair> pairs = ReadDirectoryPairs(lines);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // Pairs are numbered from 1 in the order ReadDirectoryPairs gives them, so pair 1 is always
    // the unsuffixed one.
    const std::string of = " of pair " + std::to_string(i + 1);
    // The control directories are made when first written to; only existing ones are tried.
    CheckDirectory(files, "link directory" + of, pairs[i].linkDir, true, findings);
    CheckDirectory(files, "link control directory" + of, pairs[i].linkControlDir, false, findings);
    CheckDirectory(files, "response directory" + of, pairs[i].responseDir, true, findings);
    CheckDirectory(files, "response control directory" + of, pairs[i].responseControlDir, false,
                   findings);
  }
}

}  // namespace

std::vector<std::string> CheckSettings(platform::FileSystem& files, const ServiceHome& home) {
  std::vector<std::string> findings;
  const std::string& path = home.settingsPath;
  // The file is read directly rather than through ReadSettingsLines, so that a failure becomes a
  // finding instead of an exception and the raw text can be tested for a byte-order mark.
  const platform::Result<std::string> read = files.ReadWholeFile(path);
  if (read.failed()) {
    findings.push_back(util::CannotOpenMessage(path, read.error()));
    // Nothing else is checked when the file cannot be read; the result holds this single finding.
    return findings;
  }
  if (read.value().starts_with(kUtf8ByteOrderMark)) {
    findings.push_back(
        "the file begins with a byte-order mark; it is skipped, but other "
        "programs may take it for part of the first key");
  }
  // Uses the same line split as the worker, so line numbers in findings match the lines the worker
  // sees.
  const std::vector<std::string> lines = SettingsLines(read.value());
  CheckLines(lines, findings);
  CheckPairs(files, lines, findings);

  const std::string keyFile = home.stateDir + std::string(protocol::kKeyFileName);
  // Only readability is tested; the content of the key file is not examined.
  if (const platform::Result<std::string> keys = files.ReadWholeFile(keyFile); keys.failed()) {
    findings.push_back("key file \"" + keyFile + "\" cannot be read: " +
                       util::DescriptionWithoutTrailingPeriods(keys.error().description) +
                       "; every request would fail its security check");
  }
  const std::string child = home.programDir + std::string(protocol::kChildProgramName);
  // Only the program's existence is checked, not whether it can be started.
  if (!files.FileExists(child)) {
    findings.push_back("child program \"" + child + "\" does not exist");
  }
  return findings;
}

}  // namespace korvel::relay
