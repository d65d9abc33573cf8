#pragma once

#include <string>

namespace korvel::relay {

// Where the worker finds the child program and keeps its own files. Directories end with the
// path delimiter.
struct ServiceHome {
  std::string programDir;    // the child program
  std::string stateDir;      // key file, error file and the children's stores
  std::string settingsPath;  // the settings file
};

// Everything beside the executable: its directory holds the child program, the key file, the
// error file and the stores; the settings file is its path with the extension ".inf".
ServiceHome HomeBesideExecutable(const std::string& executablePath);

}  // namespace korvel::relay
