#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace korvel::host {

// Removes every store directory under "PsiStores" in the service's state directory (stateDir
// ends with the path delimiter) whose name is not one of runningPids, and the store root itself
// once it is empty. Only the ordinary files directly inside a stale store are deleted;
// anything that cannot be removed stays for the next sweep. Pauses scanPauseMs for every
// entry a listing returns. Reports nothing and never throws.
void SweepPsiStores(platform::FileSystem& files, platform::Clock& clock,
                    const std::string& stateDir, const std::vector<std::string>& runningPids,
                    std::int32_t scanPauseMs);

}  // namespace korvel::host
