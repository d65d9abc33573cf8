#include "platform/posix/environment_file.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/errno_error.h"
#include "platform/posix/posix_backend.h"

namespace korvel::platform::posix {
namespace {

constexpr std::string_view kExportPrefix = "export ";

// One line of the file: its text without the line break, and the line break itself ("\n",
// "\r\n", or empty for a last line without one).
struct Line {
  std::string text;
  std::string lineBreak;
};

std::vector<Line> SplitKeepingBreaks(std::string_view content) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t lf = content.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back({std::string(content.substr(start)), ""});
      break;
    }
    std::size_t end = lf;
    if (end > start && content[end - 1] == '\r') --end;
    lines.push_back({std::string(content.substr(start, end - start)),
                     std::string(content.substr(end, lf + 1 - end))});
    start = lf + 1;
  }
  return lines;
}

std::string Join(const std::vector<Line>& lines) {
  std::string content;
  for (const Line& line : lines) content += line.text + line.lineBreak;
  return content;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The name and raw value of a NAME=VALUE line; nothing for comments and other lines.
std::optional<std::pair<std::string_view, std::string_view>> Assignment(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  text.remove_prefix(at);
  if (text.substr(0, kExportPrefix.size()) == kExportPrefix) {
    text.remove_prefix(kExportPrefix.size());
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '#') return std::nullopt;
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return std::make_pair(text.substr(0, equals), text.substr(equals + 1));
}

bool Names(const Line& line, std::string_view name) {
  const auto assignment = Assignment(line.text);
  return assignment && assignment->first == name;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool QuotedAtBothEnds(std::string_view value) {
  return value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
}

std::string Unquoted(std::string_view value) {
  if (QuotedAtBothEnds(value)) return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

// Characters that need no quotes for any reader of the file.
bool IsPlainCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_-./:,+=@%^").find(c) != std::string_view::npos;
}

// NAME=VALUE, or NAME='VALUE' when the value holds anything beyond plain characters (blanks,
// shell operators, "~" that a shell expands after "=" or ":", bytes above 127): single quotes keep
// everything literal for a shell that sources the file, and pam_env takes a matching pair of quotes
// off.
std::string Formatted(const std::string& name, const std::string& value) {
  const bool plain = std::all_of(value.begin(), value.end(), IsPlainCharacter);
  return name + "=" + (plain ? value : "'" + value + "'");
}

// A name a shell takes as the target of an assignment: a letter or "_", then letters, digits
// and "_". Anything else would make a sourcing shell run the line as a command.
bool IsStorableName(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// A value that every reader gets back verbatim once it is written as Formatted writes it.
// Refused: line breaks, NUL and other control characters; "#", which some readers take as the
// start of a comment; a backslash, a line join or escape to others; "$", "`" and "@{",
// expansions for a shell or pam_env; and quotes, which cannot stand inside the single quotes.
bool IsStorableValue(std::string_view value) {
  return value.find("@{") == std::string_view::npos &&
         std::none_of(value.begin(), value.end(), [](char c) {
           const auto code = static_cast<unsigned char>(c);
           return code < 32 || code == 127 ||
                  std::string_view("#\\$`'\"").find(c) != std::string_view::npos;
         });
}

}  // namespace

EnvironmentFile::EnvironmentFile(std::string path) : path_(std::move(path)) {}

Result<MachineEnvironment::StoredValue> EnvironmentFile::Read(const std::string& name) {
  StoredValue stored;
  const Result<std::string> content = files_.ReadWholeFile(path_);
  if (content.failed()) {
    if (content.error().kind == OsErrorKind::FileNotFound) return stored;
    return content.error();
  }
  for (const Line& line : SplitKeepingBreaks(content.value())) {
    const auto assignment = Assignment(line.text);
    if (assignment && assignment->first == name) {
      stored.exists = true;
      stored.text = Unquoted(assignment->second);
      break;
    }
  }
  return stored;
}

Status EnvironmentFile::Write(const std::string& name, const std::string& value) {
  if (!IsStorableName(name) || !IsStorableValue(value)) return ErrnoError(EINVAL, name);
  const Result<std::string> content = files_.ReadWholeFile(path_);
  if (content.failed()) return content.error();  // a missing file is never created

  std::vector<Line> lines = SplitKeepingBreaks(content.value());
  bool replaced = false;
  for (Line& line : lines) {
    if (Names(line, name)) {
      line.text = Formatted(name, value);
      replaced = true;
      break;
    }
  }
  if (!replaced) {
    if (!lines.empty() && lines.back().lineBreak.empty()) lines.back().lineBreak.push_back('\n');
    lines.push_back({Formatted(name, value), "\n"});
  }
  return files_.ReplaceFileAtomically(path_, Join(lines), FileAccess::Default);
}

Status EnvironmentFile::Delete(const std::string& name) {
  const Result<std::string> content = files_.ReadWholeFile(path_);
  if (content.failed()) return content.error();
  std::vector<Line> lines = SplitKeepingBreaks(content.value());
  const auto removed = std::erase_if(lines, [&](const Line& line) { return Names(line, name); });
  if (removed == 0) return Ok();
  return files_.ReplaceFileAtomically(path_, Join(lines), FileAccess::Default);
}

std::unique_ptr<MachineEnvironment> MakeEnvironmentFile(const std::string& path) {
  return std::make_unique<EnvironmentFile>(path);
}

}  // namespace korvel::platform::posix
