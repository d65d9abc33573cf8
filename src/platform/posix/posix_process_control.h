#pragma once

#include <sys/types.h>

#include <mutex>
#include <set>

#include "platform/process_control.h"

namespace korvel::platform::posix {

// Children are started with posix_spawn, each in a process group of its own, and are not
// collected (waited for) before Release(): an ended child stays a zombie and so keeps its
// id, which no other process can then receive. A released child that still runs is
// collected by a later call once it has ended.
//
// The id stability relies on the process not ignoring SIGCHLD (which would let the kernel
// collect children by itself) and on no other code waiting for arbitrary children.
class PosixProcessControl final : public ProcessControl {
 public:
  Result<ProcessId> Launch(const std::string& program,
                           const std::vector<std::string>& arguments) override;
  Result<std::vector<ProcessId>> ListProcessIds() override;
  bool IsRunning(ProcessId id) override;
  Result<std::string> ExeName(ProcessId id) override;
  Status Kill(ProcessId id) override;
  void Release(ProcessId id) override;

 private:
  // Collects released children that have ended since; never blocks. Needs mutex_.
  void CollectReleased();

  std::mutex mutex_;
  std::set<pid_t> children_;  // started and not yet released
  std::set<pid_t> released_;  // released while still running, not yet collected
};

}  // namespace korvel::platform::posix
