#include "platform/win32/win32_process_control.h"

#include <algorithm>

#include "platform/win32/command_line.h"
#include "platform/win32/psapi_binding.h"
#include "platform/win32/win32_api.h"

namespace korvel::platform::win32 {
namespace {

constexpr const char* kDebugPrivilege = "SeDebugPrivilege";
constexpr DWORD kModuleNameChars = 1024;

// The part of a path after its last "\" or ":".
std::string FileNameOf(const std::string& path) {
  const std::size_t at = path.find_last_of("\\:");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// The full path of the process's program file: its first module through PSAPI, or, while
// the module list cannot be read (a process that has only just started, a process of the
// other word size), the image name the system keeps for it. Empty when neither is readable.
std::string ProgramPath(HANDLE process) {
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
  if (::QueryFullProcessImageNameA(process, 0, path.data(), &length) && length > 0) {
    path.resize(length);
    return path;
  }
  return {};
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

}  // namespace

std::optional<ProcessId> Win32ProcessControl::Launch(const std::string& program,
                                                     const std::vector<std::string>& arguments) {
  std::string commandLine = BuildCommandLine(program, arguments);
  STARTUPINFOA startup = ChildStartupInfo();
  PROCESS_INFORMATION started{};
  // The program is named on its own as well, so that the system never searches for it. The
  // child inherits the environment block and the current directory, and no handle.
  if (!::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr, &startup, &started)) {
    return std::nullopt;
  }
  ::CloseHandle(started.hThread);
  const auto id = static_cast<ProcessId>(started.dwProcessId);
  std::lock_guard lock(mutex_);
  children_[id] = Handle(started.hProcess);
  return id;
}

std::vector<ProcessId> Win32ProcessControl::ListProcessIds() {
  const PsapiBinding* psapi = Psapi();
  if (psapi == nullptr) return {};
  // The list grows until the system reports fewer ids than there is room for, so that no
  // process is left out.
  std::vector<DWORD> ids(1024);
  for (;;) {
    const auto bytes = static_cast<DWORD>(ids.size() * sizeof(DWORD));
    DWORD returned = 0;
    if (!psapi->enumProcesses(ids.data(), bytes, &returned)) return {};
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
      return ::WaitForSingleObject(child->second.get(), 0) == WAIT_TIMEOUT;
    }
  }
  const std::vector<ProcessId> ids = ListProcessIds();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::string Win32ProcessControl::ExeName(ProcessId id) {
  const Handle process(
      ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(id)));
  if (!process.valid()) return {};
  return FileNameOf(ProgramPath(process.get()));
}

void Win32ProcessControl::Kill(ProcessId id) {
  SetPrivilege(kDebugPrivilege, true);
  {
    std::lock_guard lock(mutex_);
    const auto child = children_.find(id);
    if (child != children_.end()) {
      ::TerminateProcess(child->second.get(), 0);
    } else {
      const Handle process(::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id)));
      if (process.valid()) ::TerminateProcess(process.get(), 0);
    }
  }
  SetPrivilege(kDebugPrivilege, false);
}

bool Win32ProcessControl::SetPrivilege(const std::string& name, bool enable) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) {
    return false;
  }
  const Handle token(raw);
  TOKEN_PRIVILEGES wanted{};
  if (!::LookupPrivilegeValueA(nullptr, name.c_str(), &wanted.Privileges[0].Luid)) return false;
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  TOKEN_PRIVILEGES previous{};
  DWORD previousSize = sizeof previous;
  // Succeeds also for a token that does not hold the privilege at all.
  return ::AdjustTokenPrivileges(token.get(), FALSE, &wanted, sizeof previous, &previous,
                                 &previousSize) != 0;
}

void Win32ProcessControl::Release(ProcessId id) {
  std::lock_guard lock(mutex_);
  children_.erase(id);  // closes the handle: the id may be reused from now on
}

}  // namespace korvel::platform::win32
