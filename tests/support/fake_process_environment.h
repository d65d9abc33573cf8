#pragma once

#include <map>
#include <string>

#include "platform/environment.h"

namespace korvel::testing {

// A process environment in a map that the test can read and fill directly. As the system
// does, it refuses an empty name.
class FakeProcessEnvironment final : public platform::ProcessEnvironment {
 public:
  std::string Get(const std::string& name) override {
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  }
  platform::Status Set(const std::string& name, const std::string& value) override {
    if (name.empty()) {
      return platform::OsError{platform::OsErrorKind::Other, 22, "Invalid argument", name};
    }
    values[name] = value;
    return platform::Ok();
  }

  std::map<std::string, std::string> values;
};

}  // namespace korvel::testing
