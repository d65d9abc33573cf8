#include "host/environment_publication.h"

#include <optional>
#include <string_view>

#include "util/error.h"
#include "util/system_error.h"
#include "util/text.h"

namespace korvel::host {
namespace {

constexpr std::string_view kEntryPrefix = "ENV-";

struct EnvironmentEntry {
  std::string name;
  std::string value;
};

// The entry a settings line carries, if it is one. A line without "=" has no name and so is
// no entry. The variable's name is the text before the first "^" of the entry's text and
// comes out empty when there is no "^"; the value is everything after that "^".
std::optional<EnvironmentEntry> EntryOf(const std::string& line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return std::nullopt;
  if (!util::StartsWithIgnoreCaseAscii(util::Trim(std::string_view(line).substr(0, equals)),
                                       kEntryPrefix)) {
    return std::nullopt;
  }
  const std::string_view text = std::string_view(line).substr(equals + 1);
  const std::size_t caret = text.find('^');
  if (caret == std::string_view::npos) return EnvironmentEntry{};
  return EnvironmentEntry{util::Trim(text.substr(0, caret)), util::Trim(text.substr(caret + 1))};
}

std::string FailedToSetMessage(const std::string& name) {
  return "Failed to set data for '" + name + "'";
}

// A "=" in a name or a line break in a value cannot be stored as one NAME=VALUE of an
// environment, and would split or corrupt a line-based store.
bool StorableAsOneVariable(const std::string& name, const std::string& value) {
  return name.find('=') == std::string::npos && value.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

bool SetSystemEnvironmentVariable(platform::MachineEnvironment& machine,
                                  platform::ProcessEnvironment& process, const std::string& name,
                                  const std::string& value) {
  if (name.empty()) {
    // The process environment refuses an empty name; its refusal is the failure, raised
    // before anything could be stored or deleted under the empty name.
    const platform::Status refused = process.Set(name, value);
    throw Error(util::SystemErrorMessage(refused.failed() ? refused.error() : platform::OsError{}));
  }
  if (!StorableAsOneVariable(name, value)) throw Error(FailedToSetMessage(name));

  bool written = false;
  if (!value.empty()) {
    // A value that cannot be read is written anew.
    const platform::MachineEnvironment::StoredValue stored =
        machine.Read(name).value_or(platform::MachineEnvironment::StoredValue{});
    if (stored.exists && !stored.isText) throw Error("Invalid data type for '" + name + "'");
    if (stored.text != value) {
      if (machine.Write(name, value).failed()) throw Error(FailedToSetMessage(name));
      written = true;
    }
  } else if (machine.Read(name).value_or(platform::MachineEnvironment::StoredValue{}).exists) {
    platform::IgnoreFailure(machine.Delete(name));  // a failed deletion is not reported
  }

  if (const platform::Status set = process.Set(name, value); set.failed()) {
    throw Error(util::SystemErrorMessage(set.error()));
  }
  return written;
}

void ApplyEnvironmentEntries(const std::vector<std::string>& settingsLines,
                             platform::MachineEnvironment& machine,
                             platform::ProcessEnvironment& process) {
  for (const std::string& line : settingsLines) {
    const std::optional<EnvironmentEntry> entry = EntryOf(line);
    if (!entry) continue;
    SetSystemEnvironmentVariable(machine, process, entry->name, entry->value);
  }
}

}  // namespace korvel::host
