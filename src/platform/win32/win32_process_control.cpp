#include "win32/win32_process_control.h"

#include <algorithm>

#include "win32/command_line.h"
#include "win32/psapi_binding.h"
#include "win32/win32_api.h"
#include "win32/win32_error.h"

namespace korvel::platform::win32 {
namespace {

constexpr const char* kDebugPrivilege = "SeDebugPrivilege";
constexpr DWORD kModuleNameChars = 1024;

// A process named in a failure.
std::string ProcessName(ProcessId id) { return "process " + std::to_string(id); }

// SeDebugPrivilege, enabled for the life of the object where the process's token holds it
// (the local system account's does), then put back as it was: ending a process of another
// account needs it, and the service holds it no longer than it must.
class DebugPrivilege {
 public:
  DebugPrivilege() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) {
      return;
    }
    token_ = Handle(raw);
    TOKEN_PRIVILEGES wanted{};
    if (!::LookupPrivilegeValueA(nullptr, kDebugPrivilege, &wanted.Privileges[0].Luid)) return;
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD previousSize = sizeof previous_;
    // Succeeds also for a token that does not hold the privilege at all, and then changes
    // nothing (ERROR_NOT_ALL_ASSIGNED).
    adjusted_ = ::AdjustTokenPrivileges(token_.get(), FALSE, &wanted, sizeof previous_, &previous_,
                                        &previousSize) != 0 &&
                ::GetLastError() == ERROR_SUCCESS;
  }
  ~DebugPrivilege() {
    // previous_ lists the privilege only when the call changed it.
    if (adjusted_ && previous_.PrivilegeCount > 0) {
      ::AdjustTokenPrivileges(token_.get(), FALSE, &previous_, 0, nullptr, nullptr);
    }
  }
  DebugPrivilege(const DebugPrivilege&) = delete;
  DebugPrivilege& operator=(const DebugPrivilege&) = delete;

 private:
  Handle token_;
  TOKEN_PRIVILEGES previous_{};
  bool adjusted_ = false;
};

// The part of a path after its last "\" or ":".
std::string FileNameOf(const std::string& path) {
  const std::size_t at = path.find_last_of("\\:");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// The full path of the process's program file: its first module through PSAPI, or, while
// the module list cannot be read (a process that has only just started, a process of the
// other word size), the image name the system keeps for it.
Result<std::string> ProgramPath(HANDLE process, ProcessId id) {
  std::string path(kModuleNameChars, '\0');
  const PsapiBinding* psapi = Psapi();
  HMODULE first = nullptr;
  DWORD needed = 0;
  if (psapi != nullptr && psapi->enumProcessModules(process, &first, sizeof first, &needed)) {
    const DWORD length = psapi->getModuleFileNameExA(process, first, path.data(), kModuleNameChars);
    if (length > 0) {
      path.resize(std::min<std::size_t>(length, path.find('\0')));
      return path;
    }
  }
  DWORD length = kModuleNameChars;
  if (::QueryFullProcessImageNameA(process, 0, path.data(), &length)) {
    path.resize(length);
    return path;
  }
  return LastError(ProcessName(id));
}

// The startup information of the service itself, without its desktop name (the child joins
// the service's window station and desktop) and without what belongs to the service's own
// start: the C runtime's reserved block and standard handles, which are not inherited.
STARTUPINFOA ChildStartupInfo() {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  ::GetStartupInfoA(&startup);
  startup.cb = sizeof startup;
  startup.lpDesktop = nullptr;
  startup.lpReserved = nullptr;
  startup.cbReserved2 = 0;
  startup.lpReserved2 = nullptr;
  startup.dwFlags &= ~static_cast<DWORD>(STARTF_USESTDHANDLES);
  startup.hStdInput = nullptr;
  startup.hStdOutput = nullptr;
  startup.hStdError = nullptr;
  return startup;
}

// A job that ends every process in it once its last handle is closed; invalid when the
// system refuses one.
Handle TreeJob() {
  Handle job(::CreateJobObjectA(nullptr, nullptr));
  if (!job.valid()) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
    return Handle();
  }
  return job;
}

}  // namespace

Result<ProcessId> Win32ProcessControl::Launch(const std::string& program,
                                              const std::vector<std::string>& arguments) {
  std::string commandLine = BuildCommandLine(program, arguments);
  STARTUPINFOA startup = ChildStartupInfo();
  PROCESS_INFORMATION started{};
  // The program is named on its own as well, so that the system never searches for it. The
  // child inherits the environment block and the current directory, and no handle. It starts
  // suspended, so that it is in its job before it can start anything.
  if (!::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_DEFAULT_ERROR_MODE | CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &started)) {
    return LastError(program);
  }
  Handle process(started.hProcess);
  const Handle thread(started.hThread);
  Handle job = TreeJob();
  // Without a job the child runs as a plain process, ended alone.
  if (job.valid() && !::AssignProcessToJobObject(job.get(), process.get())) job.Close();
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    const OsError error = LastError(program);
    ::TerminateProcess(process.get(), 1);
    return error;
  }
  const auto id = static_cast<ProcessId>(started.dwProcessId);
  std::lock_guard lock(mutex_);
  children_[id] = Child{std::move(process), std::move(job)};
  return id;
}

Result<std::vector<ProcessId>> Win32ProcessControl::ListProcessIds() {
  const PsapiBinding* psapi = Psapi();
  if (psapi == nullptr) return Win32Error(ERROR_MOD_NOT_FOUND, "PSAPI.dll");
  // The list grows until the system reports fewer ids than there is room for, so that no
  // process is left out.
  std::vector<DWORD> ids(1024);
  for (;;) {
    const auto bytes = static_cast<DWORD>(ids.size() * sizeof(DWORD));
    DWORD returned = 0;
    if (!psapi->enumProcesses(ids.data(), bytes, &returned)) return LastError();
    if (returned < bytes) {
      ids.resize(returned / sizeof(DWORD));
      break;
    }
    ids.resize(ids.size() * 2);
  }
  return std::vector<ProcessId>(ids.begin(), ids.end());
}

bool Win32ProcessControl::IsRunning(ProcessId id) {
  {
    std::lock_guard lock(mutex_);
    const auto child = children_.find(id);
    if (child != children_.end()) {
      return ::WaitForSingleObject(child->second.process.get(), 0) == WAIT_TIMEOUT;
    }
  }
  const std::vector<ProcessId> ids = ListProcessIds().value_or({});
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

Result<std::string> Win32ProcessControl::ExeName(ProcessId id) {
  const Handle process(
      ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE,
                    static_cast<DWORD>(id)));
  if (!process.valid()) return LastError(ProcessName(id));
  // An ended process has no program any more, as on every system: only its id is kept.
  if (::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) {
    return Win32Error(ERROR_INVALID_PARAMETER, ProcessName(id));
  }
  Result<std::string> path = ProgramPath(process.get(), id);
  if (path.failed()) return path;
  return FileNameOf(path.value());
}

Status Win32ProcessControl::Kill(ProcessId id) {
  std::lock_guard lock(mutex_);  // one kill at a time: each puts the privilege back after it
  const DebugPrivilege debug;
  const auto child = children_.find(id);
  if (child != children_.end()) {
    const HANDLE process = child->second.process.get();
    // The job holds the child and everything it started.
    const Handle& job = child->second.job;
    if (job.valid() && ::TerminateJobObject(job.get(), 0)) return Ok();
    // A child that has ended already is as the caller wants it; the system would refuse.
    if (::TerminateProcess(process, 0)) return Ok();
    const DWORD code = ::GetLastError();
    if (::WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return Ok();
    return Win32Error(code, ProcessName(id));
  }
  const Handle process(::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id)));
  if (!process.valid() || !::TerminateProcess(process.get(), 0)) {
    return LastError(ProcessName(id));
  }
  return Ok();
}

void Win32ProcessControl::Release(ProcessId id) {
  std::lock_guard lock(mutex_);
  // Closes the handles: the id may be reused from now on, and closing the job ends whatever
  // the child started and left running.
  children_.erase(id);
}

}  // namespace korvel::platform::win32
