#pragma once

#include <map>
#include <string>

#include "platform/environment.h"

namespace korvel::testing {

// What a machine-wide environment holds: text values by name, and the number of stored
// changes. It outlives every store opened on it, as the system's store outlives the service.
struct MachineValues {
  std::map<std::string, std::string> values;
  int changes = 0;
};

// A machine-wide environment in memory, over values that the test owns. As the system's
// stores do, it refuses to write a value without a name.
class FakeMachineEnvironment final : public platform::MachineEnvironment {
 public:
  explicit FakeMachineEnvironment(MachineValues& store) : store_(store) {}

  platform::Result<StoredValue> Read(const std::string& name) override {
    const auto found = store_.values.find(name);
    if (found == store_.values.end()) return StoredValue{};
    return StoredValue{true, true, found->second};
  }
  platform::Status Write(const std::string& name, const std::string& value) override {
    if (name.empty()) {
      return platform::OsError{platform::OsErrorKind::Other, 22, "Invalid argument", name};
    }
    store_.values[name] = value;
    ++store_.changes;
    return platform::Ok();
  }
  platform::Status Delete(const std::string& name) override {
    if (store_.values.erase(name) != 0) ++store_.changes;
    return platform::Ok();
  }

 private:
  MachineValues& store_;
};

}  // namespace korvel::testing
