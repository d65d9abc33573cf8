/*
 * Splits paths at the last file-name delimiter known to the platform and edits extensions and
 * trailing delimiters by plain string work, without touching the file system.
 */
#include "util/paths.h"

#include "platform/platform.h"

namespace korvel::util {
namespace {

std::size_t FileNameStart(std::string_view path) {
  const std::size_t at = path.find_last_of(platform::kFileNameDelimiters);
  // Returns 0 when there is no delimiter, so the whole path then counts as the file name.
  return at == std::string_view::npos ? 0 : at + 1;
}

}  // namespace

std::string DirectoryPart(std::string_view path) {
  return std::string(path.substr(0, FileNameStart(path)));
}

std::string FileNamePart(std::string_view path) {
  return std::string(path.substr(FileNameStart(path)));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  const std::size_t nameStart = FileNameStart(path);
  const std::size_t dot = path.rfind('.');
  std::string result(path);
  // A dot lying in the directory part is left alone; only a dot inside the file name is cut.
  if (dot != std::string_view::npos && dot >= nameStart) result.resize(dot);
  result += ext;
  return result;
}

std::string WithTrailingDelimiter(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != platform::kPathDelimiter) {
    result += platform::kPathDelimiter;
  }
  return result;
}

}  // namespace korvel::util
