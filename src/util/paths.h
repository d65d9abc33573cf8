#pragma once

#include <string>
#include <string_view>

namespace korvel::util {

// Path up to and including its last file-name delimiter; empty when there is none.
std::string DirectoryPart(std::string_view path);
// Path after its last file-name delimiter.
std::string FileNamePart(std::string_view path);
// Replaces the part of the file name from its last dot onward by ext (which starts with a
// dot); a name without a dot gets ext appended.
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// Appends the native delimiter unless path already ends in it.
std::string WithTrailingDelimiter(std::string_view path);

}  // namespace korvel::util
