// The Windows side of program_runner.h: programs started with CreateProcessA, their output
// captured in temporary files, and "signals" turned into what Windows has: a background
// program gets a console of its own, and SIGINT, SIGTERM and SIGBREAK become a Ctrl+C typed
// into that console; anything else ends the program by force.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/program_runner.h"

namespace korvel::testing {
namespace {

// The process handles of the background programs, by id: the class keeps only the id.
std::mutex& HandlesMutex() {
  static std::mutex mutex;
  return mutex;
}
// Entries are added by the constructor and erased by the destructor. Every access goes through
// HandlesMutex, since all BackgroundProgram objects share the map.
std::map<pid_t, HANDLE>& Handles() {
  static std::map<pid_t, HANDLE> handles;
  return handles;
}

std::string Quoted(const std::string& argument) {
  // An empty argument fails this test and becomes "", so it is passed on and not dropped.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Example: a\"b gives a, then three backslashes and the quote, that is a\\\"b, which parses
    // back to a\"b.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

// The environment block of this process with the extra variables put in (names compared
// without regard to case, as Windows does).
std::string EnvironmentBlock(const std::map<std::string, std::string>& extra) {
  std::string block;
  char* strings = ::GetEnvironmentStringsA();
  for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
    const std::string text = entry;
    // The search for '=' starts at 1 because Windows keeps entries such as =C:=C:\dir whose names
    // begin with '='.
    const std::string name = text.substr(0, text.find('=', 1));
    bool replaced = false;
    for (const auto& [extraName, value] : extra) {
      replaced = replaced || ::_stricmp(extraName.c_str(), name.c_str()) == 0;
    }
    if (!replaced) block += text + '\0';
  }
  ::FreeEnvironmentStringsA(strings);
  for (const auto& [name, value] : extra) block += name + "=" + value + '\0';
  // Each entry ends with a null and the whole block with one more, as CreateProcessA expects for
  // an ANSI block.
  return block + '\0';
}

HANDLE InheritableFile(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // The handle is inheritable so the child receives it. The share flags let the test read, rename
  // or delete the file while the child writes it.
  return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

PROCESS_INFORMATION Spawn(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment,
                          const std::string& outPath, const std::string& errPath,
                          const std::string& workingDir, DWORD creationFlags = 0) {
  std::string commandLine = "\"" + program + "\"";
  for (const std::string& argument : arguments) commandLine += " " + Quoted(argument);
  std::string block = EnvironmentBlock(environment);

  const HANDLE in = InheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
  // Without an output path, the child's stdout goes to NUL.
  const HANDLE out = outPath.empty() ? InheritableFile("NUL", GENERIC_WRITE, OPEN_EXISTING)
                                     : InheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = InheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION started{};
  const BOOL ok = ::CreateProcessA(
      program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, creationFlags, block.data(),
      workingDir.empty() ? nullptr : workingDir.c_str(), &startup, &started);
  // The child holds its own inherited copies, so these are closed whether or not the start
  // succeeded. Handles that failed to open are skipped.
  for (const HANDLE handle : {in, out, err}) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  if (!ok) throw std::runtime_error("cannot start " + program);
  ::CloseHandle(started.hThread);
  return started;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::optional<int> WaitFor(HANDLE process, std::chrono::milliseconds limit) {
  // The limit goes to WaitForSingleObject in milliseconds; a timeout or a failure gives nullopt.
  // The raw exit code is returned, so a program ended with TerminateProcess(process, 1) reports 1.
  if (::WaitForSingleObject(process, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  return static_cast<int>(code);
}

// With 0 as the unique number, GetTempFileNameA creates the empty file itself, so the name stays
// reserved until it is deleted.
std::string TempFile(const char* prefix) {
  char dir[MAX_PATH];
  char name[MAX_PATH];
  ::GetTempPathA(MAX_PATH, dir);
  ::GetTempFileNameA(dir, prefix, 0, name);
  return name;
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds limit,
                         const std::map<std::string, std::string>& environment,
                         const std::string& workingDir) {
  const std::string outPath = TempFile("kout");
  const std::string errPath = TempFile("kerr");
  const PROCESS_INFORMATION started =
      Spawn(program, arguments, environment, outPath, errPath, workingDir);
  ProgramResult result;
  const std::optional<int> code = WaitFor(started.hProcess, limit);
  // A program still running at the limit is ended and waited for before its handle is closed;
  // exitCode then becomes -1.
  if (!code) {
    ::TerminateProcess(started.hProcess, 1);
    ::WaitForSingleObject(started.hProcess, INFINITE);
  }
  ::CloseHandle(started.hProcess);
  result.exitCode = code.value_or(-1);
  result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  ::DeleteFileA(outPath.c_str());
  ::DeleteFileA(errPath.c_str());
  return result;
}

BackgroundProgram::BackgroundProgram(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const std::string& stderrPath,
                                     const std::map<std::string, std::string>& environment) {
  const PROCESS_INFORMATION started =
      Spawn(program, arguments, environment, {}, stderrPath, {}, CREATE_NEW_CONSOLE);
  pid_ = static_cast<pid_t>(started.dwProcessId);
  std::lock_guard lock(HandlesMutex());
  Handles()[pid_] = started.hProcess;
}

BackgroundProgram::~BackgroundProgram() {
  std::lock_guard lock(HandlesMutex());
  // The handle stays in the map for the object's whole life, so Wait and Signal can use it. It is
  // closed here whether or not the program was reaped.
  const HANDLE process = Handles()[pid_];
  if (!reaped_) {
    ::TerminateProcess(process, 1);
    ::WaitForSingleObject(process, INFINITE);
  }
  ::CloseHandle(process);
  Handles().erase(pid_);
}

void BackgroundProgram::Signal(int signal) const {
  if (signal == SIGINT || signal == SIGTERM || signal == SIGBREAK) {
    // Into the program's console for a moment, not heeding the Ctrl+C there ourselves.
    std::lock_guard lock(HandlesMutex());
    ::FreeConsole();
    // AttachConsole takes the program's id. Group 0 sends the event to every process on that
    // console. After the FreeConsole calls, this process stays without a console. The lock keeps
    // two calls from switching consoles at the same time.
    if (::AttachConsole(static_cast<DWORD>(pid_))) {
      ::SetConsoleCtrlHandler(nullptr, TRUE);
      ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
      ::Sleep(100);  // the event is delivered on a thread of its own
      ::FreeConsole();
      ::SetConsoleCtrlHandler(nullptr, FALSE);
    }
    return;
  }
  // Any other signal ends the program at once with exit code 1, which Wait then reports.
  std::lock_guard lock(HandlesMutex());
  ::TerminateProcess(Handles()[pid_], 1);
}

std::optional<int> BackgroundProgram::Wait(std::chrono::milliseconds limit) {
  HANDLE process = nullptr;
  {
    std::lock_guard lock(HandlesMutex());
    process = Handles()[pid_];
  }
  std::optional<int> code = WaitFor(process, limit);
  if (code) reaped_ = true;
  return code;
}

std::vector<pid_t> ProcessesNamed(const std::string& name) {
  std::vector<pid_t> found;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32First(snapshot, &entry); more;
       more = ::Process32Next(snapshot, &entry)) {
    // Executable names are compared without regard to case. A failed snapshot gives an empty list.
    if (::_stricmp(entry.szExeFile, name.c_str()) == 0) {
      found.push_back(static_cast<pid_t>(entry.th32ProcessID));
    }
  }
  ::CloseHandle(snapshot);
  return found;
}

}  // namespace korvel::testing
