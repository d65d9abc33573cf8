/*
 * Turns per-pair exchange censuses and the service's error file into a fixed-width text table for
 * people or a single-line JSON object for scripts. ReadErrorFileInfo gathers the error file's
 * leading bytes, its UTC write time and its age. StatusTable and StatusJson each walk every pair,
 * and within it every FileState from 0 to kFileStateCount, so both outputs list the states in the
 * same order. JSON strings go through Quoted, which passes bytes of 0x20 and above, non-UTF-8 ones
 * included, through unchanged.
 */
#include "checks/status_report.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "util/time_text.h"

namespace korvel::checks {
namespace {

namespace fs = std::filesystem;

// This caps how much of the error file ends up in the report.
constexpr std::size_t kMaxErrorText = 64 * 1024;

// A JSON string: quotes, backslashes and control characters escaped; other bytes as they are.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string AgeText(const std::optional<std::chrono::seconds>& age) {
  // A state with no files shows "-" instead of an age.
  return age ? util::DurationText(*age) : "-";
}

// Text longer than the width is kept whole and pushes the following columns along.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

ErrorFileInfo ReadErrorFileInfo(const std::string& path) {
  ErrorFileInfo info;
  info.path = path;
  std::error_code error;
  // symlink_status does not follow a link, so a link, a directory or a lookup error all leave
  // exists false.
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return info;
  // Any error while reading the timestamp also returns the info with exists false, before the file
  // is opened.
  const fs::file_time_type written = fs::last_write_time(path, error);
  if (error) return info;
  std::ifstream in(path, std::ios::binary);
  if (!in) return info;
  info.exists = true;
  // The string is sized to the cap for the read, then shrunk to the count actually read, so a
  // shorter file leaves only its own bytes.
  info.text.resize(kMaxErrorText);
  in.read(info.text.data(), static_cast<std::streamsize>(info.text.size()));
  info.text.resize(static_cast<std::size_t>(in.gcount()));
  // The file-clock time is converted to system_clock precision, which is what UtcTimeText takes.
  info.written =
      util::UtcTimeText(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          std::chrono::file_clock::to_sys(written)));
  // The age is computed on the file clock itself, so a timestamp in the future yields a negative
  // age.
  info.age =
      std::chrono::duration_cast<std::chrono::seconds>(fs::file_time_type::clock::now() - written);
  return info;
}

std::string StatusTable(const std::vector<PairCensus>& pairs,
                        const std::optional<ErrorFileInfo>& errorFile) {
  std::string out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const PairCensus& pair = pairs[i];
    out += "Pair " + std::to_string(i + 1) + ": link " + pair.dirs.link + "  response " +
           pair.dirs.response + "\n";
    // The column widths of 28 and 6 match the rows below, which keeps the columns aligned.
    out += "  " + Padded("state", 28) + RightAligned("files", 6) + "  oldest\n";
    for (std::size_t s = 0; s < kFileStateCount; ++s) {
      const auto state = static_cast<FileState>(s);
      out += "  " + Padded(std::string(StateTitle(state)), 28) +
             RightAligned(std::to_string(pair[state].count), 6) + "  " +
             AgeText(pair[state].oldestAge) + "\n";
    }
  }
  if (errorFile) {
    // A requested but missing error file prints "none", while an absent optional prints nothing.
    if (!errorFile->exists) {
      out += "Error file " + errorFile->path + ": none\n";
    } else {
      out += "Error file " + errorFile->path + ", written " + errorFile->written + " (" +
             util::DurationText(errorFile->age) + " ago):\n  " + errorFile->text + "\n";
    }
  }
  return out;
}

std::string StatusJson(const std::vector<PairCensus>& pairs,
                       const std::optional<ErrorFileInfo>& errorFile) {
  std::string out = "{\"pairs\":[";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const PairCensus& pair = pairs[i];
    if (i > 0) out += ",";
    out += "{\"link\":" + Quoted(pair.dirs.link) + ",\"response\":" + Quoted(pair.dirs.response) +
           ",\"states\":{";
    for (std::size_t s = 0; s < kFileStateCount; ++s) {
      const auto state = static_cast<FileState>(s);
      if (s > 0) out += ",";
      out += Quoted(StateKey(state)) + ":{\"count\":" + std::to_string(pair[state].count) +
             ",\"oldest_age_seconds\":" +
             (pair[state].oldestAge ? std::to_string(pair[state].oldestAge->count()) : "null") +
             "}";
    }
    out += "}}";
  }
  out += "],\"error_file\":";
  // Both a missing file and no request for one give null, so the JSON does not tell those two
  // cases apart.
  if (errorFile && errorFile->exists) {
    out += "{\"path\":" + Quoted(errorFile->path) + ",\"text\":" + Quoted(errorFile->text) +
           ",\"written\":" + Quoted(errorFile->written) +
           ",\"age_seconds\":" + std::to_string(errorFile->age.count()) + "}";
  } else {
    out += "null";
  }
  return out + "}\n";
}

}  // namespace korvel::checks
