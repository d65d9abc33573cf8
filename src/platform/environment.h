#pragma once

#include <string>

#include "platform/result.h"

namespace korvel::platform {

// The service's own process environment.
class ProcessEnvironment {
 public:
  virtual ~ProcessEnvironment() = default;
  // Unset reads as empty.
  virtual std::string Get(const std::string& name) = 0;
  // Sets name to value (an empty value sets the empty text, it does not remove the name).
  virtual Status Set(const std::string& name, const std::string& value) = 0;
};

// The machine-wide environment that processes started later receive.
class MachineEnvironment {
 public:
  struct StoredValue {
    bool exists = false;
    bool isText = true;  // false: a value of a type that is not text
    std::string text;
  };

  virtual ~MachineEnvironment() = default;
  // A name that is not stored reads as a value that does not exist, not as a failure.
  virtual Result<StoredValue> Read(const std::string& name) = 0;
  // Writing or deleting also tells running programs, where the system has a way to, that the
  // machine-wide environment changed.
  virtual Status Write(const std::string& name, const std::string& value) = 0;
  virtual Status Delete(const std::string& name) = 0;
};

}  // namespace korvel::platform
