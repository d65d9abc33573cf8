#pragma once

#include <string>
#include <vector>

#include "relay/settings.h"

namespace korvel::relay {

// Warnings about exchange directories that lie open beyond what the relay can defend: a link
// at a directory's name (the service refuses to work through it), or a directory that every
// account may write into. One warning per directory, in pair order; nothing for a directory
// that does not exist (the relay reports that itself when it gets there).
std::vector<std::string> ExposureWarnings(const std::vector<DirectoryPair>& pairs,
                                          bool useControlFile);

}  // namespace korvel::relay
