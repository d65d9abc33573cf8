#pragma once

#include "platform/os_error.h"
#include "win32/win32_api.h"

namespace korvel::platform::win32 {

// Security attributes for a file that only the service's own account, the local system
// account and the Administrators group may open: a protected DACL (nothing inherited from
// the directory) with full access for those three and no one else.
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity();
  ~OwnerOnlySecurity();
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  // Null when the descriptor could not be built; error() then says why.
  SECURITY_ATTRIBUTES* attributes() { return descriptor_ != nullptr ? &attributes_ : nullptr; }
  const OsError& error() const { return error_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
  OsError error_;
};

}  // namespace korvel::platform::win32
