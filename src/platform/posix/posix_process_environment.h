/*
 * Declares the POSIX process environment: Get returns a variable's value, and Set adds it or
 * overwrites it.
 */
#pragma once

#include "platform/environment.h"

namespace korvel::platform::posix {

class PosixProcessEnvironment final : public ProcessEnvironment {
 public:
  std::string Get(const std::string& name) override;
  Status Set(const std::string& name, const std::string& value) override;
};

}  // namespace korvel::platform::posix
