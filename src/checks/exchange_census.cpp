/*
 * Counts the files of one link/response directory pair by exchange state, together with the age of
 * the oldest file in each state. TakeCensus lists each directory once and sorts its plain files
 * into a FileState by extension, ignoring case. A request file is further split by whether a file
 * of the same name exists in the link's control directory. StateTitle and StateKey look up names
 * in kStateNames, which must stay in FileState's order, since the state's value is the index.
 */
#include "checks/exchange_census.h"

#include <system_error>

#include "util/paths.h"
#include "util/protocol.h"
#include "util/text.h"

namespace korvel::checks {
namespace {

namespace fs = std::filesystem;

struct Listed {
  std::string name;
  fs::file_time_type written;
};

// Plain files of dir (not links); nothing when it cannot be listed.
std::vector<Listed> PlainFiles(const std::string& dir) {
  std::vector<Listed> files;
  std::error_code error;
  // An error opening or advancing the directory ends the listing and keeps what was found so far;
  // a directory that cannot be listed gives an empty list.
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code statusError;
    // symlink_status is used, so links are skipped even when they point to regular files, and a
    // status error counts as not regular.
    if (!fs::is_regular_file(it->symlink_status(statusError))) continue;
    std::error_code timeError;
    const fs::file_time_type written = fs::last_write_time(it->path(), timeError);
    if (timeError) continue;  // gone meanwhile
    files.push_back({it->path().filename().string(), written});
  }
  return files;
}

bool HasExtension(const std::string& name, std::string_view ext) {
  // The name must be longer than the extension, so a file named only by the extension is not
  // counted.
  return name.size() > ext.size() &&
         util::EqualsIgnoreCaseAscii(std::string_view(name).substr(name.size() - ext.size()), ext);
}

void Count(StateCount& state, fs::file_time_type written, fs::file_time_type now) {
  ++state.count;
  // The age is truncated to whole seconds; a write time in the future gives a negative age.
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - written);
  // The oldest age is the largest age seen in this state.
  if (!state.oldestAge || age > *state.oldestAge) state.oldestAge = age;
}

struct StateName {
  std::string_view title;  // for people
  std::string_view key;    // for scripts
};

// In the order of FileState.
constexpr std::array<StateName, kFileStateCount> kStateNames{{
    {"dropped, with marker", "dropped_with_marker"},
    {"dropped, without marker", "dropped_without_marker"},
    {"queued", "queued"},
    {"taken", "taken"},
    {"raw response", "raw"},
    {"staged response", "staged"},
    {"published, not collected", "published"},
}};

}  // namespace

std::string_view StateTitle(FileState state) {
  return kStateNames[static_cast<std::size_t>(state)].title;
}

std::string_view StateKey(FileState state) {
  return kStateNames[static_cast<std::size_t>(state)].key;
}

PairCensus TakeCensus(const ExchangeDirs& dirs, fs::file_time_type now) {
  PairCensus census;
  census.dirs = dirs;
  auto at = [&](FileState state) -> StateCount& {
    return census.states[static_cast<std::size_t>(state)];
  };
  const std::string linkControl = ControlDirOf(dirs.link);
  // Files with any other extension are left out of the census.
  for (const Listed& file : PlainFiles(dirs.link)) {
    if (HasExtension(file.name, protocol::kRequestExt)) {
      std::error_code error;
      // A missing control directory, or any error reaching the marker, counts as no marker.
      const bool marked = fs::is_regular_file(fs::symlink_status(linkControl + file.name, error));
      Count(at(marked ? FileState::DroppedWithMarker : FileState::DroppedWithoutMarker),
            file.written, now);
    } else if (HasExtension(file.name, protocol::kQueuedExt)) {
      Count(at(FileState::Queued), file.written, now);
    } else if (HasExtension(file.name, protocol::kTakenExt)) {
      Count(at(FileState::Taken), file.written, now);
    }
  }
  for (const Listed& file : PlainFiles(dirs.response)) {
    if (HasExtension(file.name, protocol::kRawResponseExt)) {
      Count(at(FileState::Raw), file.written, now);
    } else if (HasExtension(file.name, protocol::kStagedResponseExt)) {
      Count(at(FileState::Staged), file.written, now);
    } else if (HasExtension(file.name, protocol::kPublishedResponseExt)) {
      Count(at(FileState::Published), file.written, now);
    }
  }
  return census;
}

}  // namespace korvel::checks
