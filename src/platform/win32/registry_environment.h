#pragma once

#include <string>

#include "platform/environment.h"
#include "win32/win32_api.h"

namespace korvel::platform::win32 {

// The machine-wide environment as the values of a registry key, by default
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager\Environment. Each
// operation opens the key for what it does and closes it again; the key is never created. A
// key that is not there stores nothing: reads find nothing, writes fail. Values are
// written as REG_EXPAND_SZ; REG_SZ and REG_EXPAND_SZ values read as their stored text,
// unexpanded; a value of any other type that holds data is not text. The empty name (the
// key's default value) is never read, written or deleted: it reads as not stored, and
// writing or deleting it fails. Every write and deletion is announced to running programs
// with WM_SETTINGCHANGE "Environment", waiting at most 5 s for each top-level window and
// not at all for windows that hang.
class RegistryEnvironment final : public MachineEnvironment {
 public:
  RegistryEnvironment(HKEY root, std::string subKey);

  Result<StoredValue> Read(const std::string& name) override;
  Status Write(const std::string& name, const std::string& value) override;
  Status Delete(const std::string& name) override;

 private:
  HKEY root_;
  std::string subKey_;
};

// The key named by a store setting: empty for the system environment; otherwise a key path,
// optionally led by its root ("HKLM\", "HKEY_LOCAL_MACHINE\", "HKCU\",
// "HKEY_CURRENT_USER\", any letter case), under HKEY_LOCAL_MACHINE when it has none.
struct RegistryLocation {
  HKEY root;
  std::string subKey;
};
RegistryLocation ParseStoreSetting(const std::string& storeSetting);

}  // namespace korvel::platform::win32
