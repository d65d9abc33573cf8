/*
 * Builds Windows command lines. BuildCommandLine quotes the program and appends each argument as
 * QuoteArgument renders it. QuoteArgument asks NeedsQuotes whether an argument may stay bare.
 */
#include "win32/command_line.h"

namespace korvel::platform::win32 {
namespace {

bool NeedsQuotes(const std::string& argument) {
  if (argument.empty() || argument.find_first_of(" \t\"") != std::string::npos) return true;
  const std::size_t lastBackslash = argument.rfind('\\');
  // "C:\dir" is quoted, but "C:\dir\" stays bare because its only backslash is its last character.
  return lastBackslash != std::string::npos && lastBackslash + 1 < argument.size();
}

}  // namespace

std::string QuoteArgument(const std::string& argument) {
  if (!NeedsQuotes(argument)) return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote are doubled, plus one backslash to escape the quote itself. For
      // example, a\"b becomes "a\\\"b".
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes are doubled so that the closing quote is not read as escaped.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::string BuildCommandLine(const std::string& program,
                             const std::vector<std::string>& arguments) {
  std::string line = "\"" + program + "\"";
  for (const std::string& argument : arguments) {
    line += ' ';
    line += QuoteArgument(argument);
  }
  return line;
}

}  // namespace korvel::platform::win32
