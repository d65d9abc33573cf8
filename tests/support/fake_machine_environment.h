#pragma once

#include <map>
#include <string>

#include "platform/environment.h"

namespace korvel::testing {

// What a machine-wide environment holds: text values by name, and the number of change
// broadcasts sent. It outlives every store opened on it, as the system's store outlives the
// service.
struct MachineValues {
  std::map<std::string, std::string> values;
  int broadcasts = 0;
};

// A machine-wide environment in memory, over values that the test owns.
class FakeMachineEnvironment final : public platform::MachineEnvironment {
 public:
  explicit FakeMachineEnvironment(MachineValues& store) : store_(store) {}

  StoredValue Read(const std::string& name) override {
    const auto found = store_.values.find(name);
    if (found == store_.values.end()) return {};
    return {true, true, found->second};
  }
  bool Write(const std::string& name, const std::string& value) override {
    store_.values[name] = value;
    return true;
  }
  void Delete(const std::string& name) override { store_.values.erase(name); }
  void BroadcastChange() override { ++store_.broadcasts; }

 private:
  MachineValues& store_;
};

}  // namespace korvel::testing
