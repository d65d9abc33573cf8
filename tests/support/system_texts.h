#pragma once

#include <string>

namespace korvel::testing {

// The system's own descriptions of two failures as the native file system backend reports
// them, with trailing periods, blanks and line breaks removed (as they appear in the
// messages "Cannot open file "<path>". <reason>"):
// a file that does not exist,
std::string MissingFileText();
// and a file that another process holds open against us.
std::string HeldFileText();

}  // namespace korvel::testing
