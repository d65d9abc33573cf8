#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace korvel::platform::contract {

// One implementation of an interface under its name, as the parameter of a contract suite:
// every case of the suite runs once for each implementation listed where it is
// instantiated. `make` gives a fresh subject for each case.
template <class Subject>
struct Implementation {
  std::string name;
  std::function<std::unique_ptr<Subject>()> make;
};

// Failure messages name the implementation rather than dump its bytes.
template <class Subject>
void PrintTo(const Implementation<Subject>& implementation, std::ostream* out) {
  *out << implementation.name;
}

// Names each instantiation after its implementation ("Native", "Memory", ...).
struct ByImplementationName {
  template <class Subject>
  std::string operator()(const ::testing::TestParamInfo<Implementation<Subject>>& info) const {
    return info.param.name;
  }
};

}  // namespace korvel::platform::contract
