#pragma once

#include <string>

#include "platform/os_error.h"

namespace korvel::platform {

// The service's own process environment.
class ProcessEnvironment {
 public:
  virtual ~ProcessEnvironment() = default;
  // Unset reads as empty.
  virtual std::string Get(const std::string& name) = 0;
  // Sets name to value (an empty value sets the empty text, it does not remove the name).
  virtual OsError Set(const std::string& name, const std::string& value) = 0;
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
  virtual StoredValue Read(const std::string& name) = 0;
  virtual bool Write(const std::string& name, const std::string& value) = 0;
  virtual void Delete(const std::string& name) = 0;
  // Tells running programs that the machine-wide environment changed.
  virtual void BroadcastChange() = 0;
};

}  // namespace korvel::platform
