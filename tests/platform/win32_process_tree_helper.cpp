// A child that starts a grandchild, for the tests of process trees:
//   process_tree_helper <pid file> stay    starts a grandchild, then waits to be ended
//   process_tree_helper <pid file> leave   starts a grandchild, then ends
//   process_tree_helper <pid file> leaf    writes its process id to the pid file (under a
//                                          passing name, renamed into place), then waits
#include <windows.h>

#include <string>

namespace {

int BecomeLeaf(const std::string& pidFile) {
  const std::string passing = pidFile + ".part";
  const HANDLE file = ::CreateFileA(passing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  const std::string id = std::to_string(::GetCurrentProcessId());
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, id.data(), static_cast<DWORD>(id.size()), &written, nullptr);
  ::CloseHandle(file);
  if (!ok || !::MoveFileA(passing.c_str(), pidFile.c_str())) return 2;
  ::Sleep(INFINITE);  // until the test's kill
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  const std::string pidFile = argv[1];
  const std::string mode = argv[2];
  if (mode == "leaf") return BecomeLeaf(pidFile);
  char self[MAX_PATH] = {};
  if (::GetModuleFileNameA(nullptr, self, MAX_PATH) == 0) return 2;
  std::string commandLine = "\"" + std::string(self) + "\" \"" + pidFile + "\" leaf";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessA(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
    return 2;
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  if (mode == "stay") ::Sleep(INFINITE);  // until the test's kill
  return 0;
}
