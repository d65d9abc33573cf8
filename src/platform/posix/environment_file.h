#pragma once

#include <string>

#include "platform/environment.h"
#include "platform/posix/posix_file_system.h"

namespace korvel::platform::posix {

// The machine-wide environment as an environment file of NAME=VALUE lines, the form
// pam_env reads from /etc/environment.
//
// Reading: lines are separated by LF (a CR before it belongs to the line break). A line's
// name is the text before its first "=", after leading blanks and tabs and an optional
// "export " prefix; lines whose first other character is "#" are comments and name nothing.
// Names are compared exactly, letter case included. The first line of a name holds its
// value; a value written between a pair of double or single quotes is read without them,
// nothing else is unquoted or expanded. Every value is text.
//
// Writing: the file is never created; a change replaces the first line of its name by
// NAME=VALUE (or appends that line), a deletion removes every line of its name, and every
// other line stays byte for byte in its place. The file's readers (pam_env, and a shell that
// sources it) must get every value back verbatim: a value of letters, digits and "_-./:,+=@%^"
// is written as it is, any other in single quotes. Values that no form keeps verbatim for all
// readers are refused: control characters, "#", backslash, "$", "`", "@{" and quotes. Names
// must be shell identifiers (a letter or "_", then letters, digits and "_"). The new content
// goes to a temporary file beside the old one and is renamed over it, keeping its owner and
// mode, so the file is never half written.
class EnvironmentFile final : public MachineEnvironment {
 public:
  explicit EnvironmentFile(std::string path);

  // A missing file holds no value. Programs read the file when a session starts: there is
  // no one to tell of a change.
  Result<StoredValue> Read(const std::string& name) override;
  Status Write(const std::string& name, const std::string& value) override;
  Status Delete(const std::string& name) override;

 private:
  std::string path_;
  PosixFileSystem files_;
};

}  // namespace korvel::platform::posix
