#include <cerrno>
#include <cstring>

#include "support/system_texts.h"

namespace korvel::testing {

std::string MissingFileText() { return std::strerror(ENOENT); }

// The backend reports a file locked by another process in these words (errno has none).
std::string HeldFileText() { return "The file is locked by another process"; }

}  // namespace korvel::testing
