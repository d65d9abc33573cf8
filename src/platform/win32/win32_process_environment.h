#pragma once

#include "platform/environment.h"
#include "win32/win32_backend_only.h"

namespace korvel::platform::win32 {

// The process environment through GetEnvironmentVariableA and SetEnvironmentVariableA, the
// block that CreateProcessA hands on to children.
class Win32ProcessEnvironment final : public ProcessEnvironment {
 public:
  std::string Get(const std::string& name) override;
  Status Set(const std::string& name, const std::string& value) override;
};

}  // namespace korvel::platform::win32
