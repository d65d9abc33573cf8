#pragma once

#include "win32/win32_api.h"

namespace korvel::platform::win32 {

// The process-status functions, taken from PSAPI.dll at their first use. The binding is
// made once per process and kept; a load that fails leaves it unbound, and the next use
// tries again.
struct PsapiBinding {
  BOOL(WINAPI* enumProcesses)(DWORD* ids, DWORD bytes, DWORD* bytesReturned) = nullptr;
  BOOL(WINAPI* enumProcessModules)
  (HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded) = nullptr;
  DWORD(WINAPI* getModuleFileNameExA)
  (HANDLE process, HMODULE module, char* name, DWORD size) = nullptr;
};

// The binding, or null while PSAPI.dll cannot be loaded.
const PsapiBinding* Psapi();

}  // namespace korvel::platform::win32
