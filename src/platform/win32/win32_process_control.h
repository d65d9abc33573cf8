#pragma once

#include <map>
#include <mutex>

#include "platform/process_control.h"
#include "win32/handle.h"

namespace korvel::platform::win32 {

// Processes through CreateProcessA, PSAPI and the token services. The process handle of
// every started child is held until Release(): while a handle of a process is open, the
// system does not give its id to another process, so the id names the same child for as
// long as the caller keeps it. The running test of such a child asks its handle; every
// other id is looked up in a fresh process list. Kill holds SeDebugPrivilege, where the
// service's token has it, only while it ends the process.
//
// Every child runs in a job object of its own, created before the child runs a single
// instruction (it starts suspended), so that whatever it starts is in the job too. Kill ends
// the whole job; Release closes it, and since the job ends its processes when its last
// handle goes, a service that dies takes its children's trees with it. Where a job cannot be
// had (a system that refuses the assignment), the child runs without one and Kill ends the
// child alone.
class Win32ProcessControl final : public ProcessControl {
 public:
  Result<ProcessId> Launch(const std::string& program,
                           const std::vector<std::string>& arguments) override;
  Result<std::vector<ProcessId>> ListProcessIds() override;
  bool IsRunning(ProcessId id) override;
  Result<std::string> ExeName(ProcessId id) override;
  Status Kill(ProcessId id) override;
  void Release(ProcessId id) override;

 private:
  struct Child {
    Handle process;
    Handle job;  // invalid when the child runs without a job
  };

  std::mutex mutex_;
  std::map<ProcessId, Child> children_;  // started and not yet released
};

}  // namespace korvel::platform::win32
