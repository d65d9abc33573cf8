#pragma once

#include <memory>

#include "implementation.h"
#include "platform/environment.h"

namespace korvel::platform::contract {

// A machine-wide environment store of one implementation, empty and of its own for one test.
struct MachineEnvironmentSubject {
  virtual ~MachineEnvironmentSubject() = default;
  virtual MachineEnvironment& store() = 0;
};

using MachineEnvironmentImplementation = Implementation<MachineEnvironmentSubject>;

// The suite; the native stores are instantiated in the file of their system.
class MachineEnvironmentContract
    : public ::testing::TestWithParam<MachineEnvironmentImplementation> {
 protected:
  std::unique_ptr<MachineEnvironmentSubject> subject_ = GetParam().make();
  MachineEnvironment& store_ = subject_->store();
};

}  // namespace korvel::platform::contract
