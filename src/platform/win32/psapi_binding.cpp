#include "win32/psapi_binding.h"

#include <mutex>

namespace korvel::platform::win32 {
namespace {

template <typename Function>
bool Bind(HMODULE library, const char* name, Function& function) {
  // FARPROC goes through the generic function type to the function's own type.
  function =
      reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
  return function != nullptr;
}

}  // namespace

const PsapiBinding* Psapi() {
  static std::mutex mutex;
  static PsapiBinding binding;
  static bool bound = false;
  std::lock_guard lock(mutex);
  if (bound) return &binding;
  // From the system directory only: a PSAPI.dll planted beside the program is never loaded.
  const HMODULE library = ::LoadLibraryExA("PSAPI.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) return nullptr;
  PsapiBinding made;
  if (!Bind(library, "EnumProcesses", made.enumProcesses) ||
      !Bind(library, "EnumProcessModules", made.enumProcessModules) ||
      !Bind(library, "GetModuleFileNameExA", made.getModuleFileNameExA)) {
    ::FreeLibrary(library);
    return nullptr;
  }
  binding = made;
  bound = true;  // the library stays loaded for the life of the process
  return &binding;
}

}  // namespace korvel::platform::win32
