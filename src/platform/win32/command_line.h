#pragma once

#include <string>
#include <vector>

#include "win32/win32_backend_only.h"

namespace korvel::platform::win32 {

// The Windows command line that starts program with the given arguments, so that a child
// that splits its command line by the usual rules (CommandLineToArgvW, the C runtime) gets
// back exactly these arguments.
//
// The program is always put in double quotes (Windows file names cannot hold one). An
// argument is put in double quotes when it is empty or holds a blank, a tab or a double quote,
// and also when it holds a backslash that is not its last character, so that paths are
// quoted as the child program expects. Inside quotes, a double quote is escaped with a
// backslash and backslashes before a double quote (or before the closing quote) are doubled.
// An argument that needs no quotes and ends in a backslash (a directory with its trailing
// delimiter) stays bare, because inside quotes its last backslash would have to be doubled,
// and not every program's parser undoes that.
std::string BuildCommandLine(const std::string& program, const std::vector<std::string>& arguments);

// The same for one argument.
std::string QuoteArgument(const std::string& argument);

}  // namespace korvel::platform::win32
