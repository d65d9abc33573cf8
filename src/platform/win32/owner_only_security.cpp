#include "win32/owner_only_security.h"

#include <sddl.h>

#include <string>
#include <vector>

#include "win32/handle.h"
#include "win32/win32_error.h"

namespace korvel::platform::win32 {
namespace {

// The SID of the account the process runs as, in its string form ("S-1-5-18" for the local
// system account); empty with error set when it cannot be read.
std::string OwnSidText(OsError& error) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) {
    error = LastError();
    return {};
  }
  const Handle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size == 0 ? sizeof(TOKEN_USER) : size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(),
                             static_cast<DWORD>(buffer.size()), &size)) {
    error = LastError();
    return {};
  }
  char* text = nullptr;
  if (!::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    error = LastError();
    return {};
  }
  std::string sid = text;
  ::LocalFree(text);
  return sid;
}

}  // namespace

OwnerOnlySecurity::OwnerOnlySecurity() {
  const std::string sid = OwnSidText(error_);
  if (sid.empty()) return;
  // P: protected, nothing inherited; FA: full access; SY: local system; BA: Administrators.
  const std::string sddl = "D:P(A;;FA;;;" + sid + ")(A;;FA;;;SY)(A;;FA;;;BA)";
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor_, nullptr)) {
    error_ = LastError();
    descriptor_ = nullptr;
    return;
  }
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = descriptor_;
  attributes_.bInheritHandle = FALSE;
}

OwnerOnlySecurity::~OwnerOnlySecurity() {
  if (descriptor_ != nullptr) ::LocalFree(descriptor_);
}

}  // namespace korvel::platform::win32
