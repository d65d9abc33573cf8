/*
 * Stores machine-wide environment variables as values of one registry key, reading, writing and
 * deleting them through a scoped key handle. Each operation opens that handle with only the access
 * it needs and closes it on return. Read asks for the value's size first and grows its buffer
 * until the data fits, then cuts the text at its first NUL. Write stores REG_EXPAND_SZ text and
 * Delete removes a value, and both broadcast the change only after they succeed. ParseStoreSetting
 * turns a configured key path into the root and subkey that the constructor takes.
 */
#include "win32/registry_environment.h"

#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "win32/win32_error.h"

namespace korvel::platform::win32 {
namespace {

// The location ParseStoreSetting returns for an empty setting, relative to HKEY_LOCAL_MACHINE.
constexpr const char* kSystemEnvironmentKey =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Opens a registry key, and closes it when it goes out of scope.
class OpenKey {
 public:
  OpenKey(HKEY root, const std::string& subKey, REGSAM access) {
    status_ = ::RegOpenKeyExA(root, subKey.c_str(), 0, access, &key_);
    // Nulling the handle after a failure keeps the destructor from closing a handle that was never
    // opened, and makes valid() report the failure.
    if (status_ != ERROR_SUCCESS) key_ = nullptr;
  }
  ~OpenKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  HKEY get() const { return key_; }
  bool valid() const { return key_ != nullptr; }
  // Why the key could not be opened.
  LSTATUS status() const { return status_; }

 private:
  HKEY key_ = nullptr;
  LSTATUS status_ = ERROR_SUCCESS;
};

// Running programs reread the machine-wide environment when told that it changed.
void BroadcastChange() {
  // Static, so the pointer passed as LPARAM names storage that outlives the call.
  static const char kEnvironment[] = "Environment";
  DWORD_PTR result = 0;
  ::SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(kEnvironment),
                        SMTO_ABORTIFHUNG, 5000, &result);
}

// Each byte is cast to unsigned char before std::tolower, which keeps the call defined for bytes
// above 127.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

RegistryEnvironment::RegistryEnvironment(HKEY root, std::string subKey)
    : root_(root), subKey_(std::move(subKey)) {}

Result<MachineEnvironment::StoredValue> RegistryEnvironment::Read(const std::string& name) {
  StoredValue stored;
  // The empty name addresses the key's default value, which reads as not stored without the key
  // being opened.
  if (name.empty()) return stored;
  const OpenKey key(root_, subKey_, KEY_READ);
  // A key that is not there stores nothing.
  if (key.status() == ERROR_FILE_NOT_FOUND) return stored;
  if (!key.valid()) return Win32Error(static_cast<unsigned long>(key.status()), subKey_);
  DWORD type = REG_NONE;
  DWORD size = 0;
  // This first query has no buffer, so it only learns the value's type and its size in bytes.
  LSTATUS status = ::RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, nullptr, &size);
  std::vector<unsigned char> data;
  // The value can grow between the size query and the read: ERROR_MORE_DATA then puts the new size
  // in got, and the loop retries with a buffer that large; any other failure leaves the loop with
  // its status.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    data.resize(size + 1);  // room for a NUL that the stored data may lack
    DWORD got = size;
    status = ::RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, data.data(), &got);
    if (status == ERROR_SUCCESS) {
      // got is the number of bytes actually read, which may be fewer than the buffer holds.
      size = got;
      break;
    }
    if (status == ERROR_MORE_DATA) size = got;
  }
  if (status == ERROR_FILE_NOT_FOUND) return stored;
  if (status != ERROR_SUCCESS) return Win32Error(static_cast<unsigned long>(status), name);
  stored.exists = true;
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    // For example, a REG_DWORD of 4 bytes exists but is not text, while a REG_BINARY of 0 bytes
    // reads as empty text.
    stored.isText = size == 0;  // a value of another type that holds nothing reads as empty
    return stored;
  }
  // This drops the spare zero byte, so the scan below stops at the stored size when the data has
  // no NUL; stored bytes "a\0b\0" give the text "a".
  data.resize(size);
  // The stored text ends at its first NUL.
  std::size_t length = 0;
  while (length < data.size() && data[length] != 0) ++length;
  stored.text.assign(reinterpret_cast<const char*>(data.data()), length);
  return stored;
}

Status RegistryEnvironment::Write(const std::string& name, const std::string& value) {
  // Refused before the key is opened, so the key's default value is never overwritten.
  if (name.empty()) return Win32Error(ERROR_INVALID_PARAMETER, name);
  const OpenKey key(root_, subKey_, KEY_SET_VALUE);
  if (!key.valid()) return Win32Error(static_cast<unsigned long>(key.status()), subKey_);
  // The text followed by its NUL.
  const LSTATUS status = ::RegSetValueExA(key.get(), name.c_str(), 0, REG_EXPAND_SZ,
                                          reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>(value.size() + 1));
  if (status != ERROR_SUCCESS) return Win32Error(static_cast<unsigned long>(status), name);
  // Sent only after a successful store, so running programs are not told of a change that failed.
  BroadcastChange();
  return Ok();
}

Status RegistryEnvironment::Delete(const std::string& name) {
  if (name.empty()) return Win32Error(ERROR_INVALID_PARAMETER, name);
  const OpenKey key(root_, subKey_, KEY_SET_VALUE);
  if (!key.valid()) return Win32Error(static_cast<unsigned long>(key.status()), subKey_);
  const LSTATUS status = ::RegDeleteValueA(key.get(), name.c_str());
  // A name that is not stored is gone already, and nothing changed.
  if (status == ERROR_FILE_NOT_FOUND) return Ok();
  if (status != ERROR_SUCCESS) return Win32Error(static_cast<unsigned long>(status), name);
  BroadcastChange();
  return Ok();
}

RegistryLocation ParseStoreSetting(const std::string& storeSetting) {
  if (storeSetting.empty()) return {HKEY_LOCAL_MACHINE, kSystemEnvironmentKey};
  const std::pair<const char*, HKEY> roots[] = {
      {"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE},
      {"HKLM\\", HKEY_LOCAL_MACHINE},
      {"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER},
      {"HKCU\\", HKEY_CURRENT_USER},
  };
  for (const auto& [prefix, root] : roots) {
    if (StartsWithIgnoreCase(storeSetting, prefix)) {
      // Example: "hkcu\Environment" matches "HKCU\" and gives HKEY_CURRENT_USER with the subkey
      // "Environment".
      return {root, storeSetting.substr(std::string_view(prefix).size())};
    }
  }
  // A path with no recognised root, such as "Software\X", is kept whole under HKEY_LOCAL_MACHINE;
  // so is a bare "HKCU", which lacks the backslash that every prefix needs.
  return {HKEY_LOCAL_MACHINE, storeSetting};
}

}  // namespace korvel::platform::win32
