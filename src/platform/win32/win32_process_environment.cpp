#include "win32/win32_process_environment.h"

#include "win32/win32_api.h"
#include "win32/win32_error.h"

namespace korvel::platform::win32 {

std::string Win32ProcessEnvironment::Get(const std::string& name) {
  std::string value(256, '\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length =
        ::GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return {};  // unset, or set to the empty text
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // length counts the terminating NUL when the buffer is too small
  }
}

Status Win32ProcessEnvironment::Set(const std::string& name, const std::string& value) {
  // The empty value sets the empty text; only a null pointer would remove the variable.
  if (!::SetEnvironmentVariableA(name.c_str(), value.c_str())) return LastError(name);
  return Ok();
}

}  // namespace korvel::platform::win32
