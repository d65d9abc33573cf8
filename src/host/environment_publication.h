#pragma once

#include <string>
#include <vector>

#include "platform/environment.h"

namespace korvel::host {

// Applies every environment entry of the settings lines, in file order: a line whose name
// (the text before its first "="), trimmed, begins with "ENV-" in any case, and whose text
// after that "=" is NAME^VALUE. The machine environment tells running programs of each change
// it stores. Raises korvel::Error at the first failing entry; earlier entries keep their
// effect.
void ApplyEnvironmentEntries(const std::vector<std::string>& settingsLines,
                             platform::MachineEnvironment& machine,
                             platform::ProcessEnvironment& process);

// Sets name to value machine-wide (an empty value deletes it there) and in the service's own
// process. True when a machine-wide value was written, which happens only when the stored
// value differs. Raises korvel::Error "Failed to set data for '<name>'", "Invalid data type
// for '<name>'" or the system error of the process environment.
bool SetSystemEnvironmentVariable(platform::MachineEnvironment& machine,
                                  platform::ProcessEnvironment& process, const std::string& name,
                                  const std::string& value);

}  // namespace korvel::host
