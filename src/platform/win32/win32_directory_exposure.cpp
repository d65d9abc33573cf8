#include <aclapi.h>

#include <array>

#include "platform/directory_exposure.h"
#include "win32/win32_api.h"
#include "win32/win32_error.h"

namespace korvel::platform {
namespace {

bool IsDelimiter(char c) { return c == '\\' || c == '/'; }

// path without trailing delimiters, except the one of a drive's root ("C:\").
std::string WithoutTrailingDelimiter(std::string path) {
  while (path.size() > 1 && IsDelimiter(path.back()) && path[path.size() - 2] != ':') {
    path.pop_back();
  }
  return path;
}

// The accounts that stand for every user of the machine: Everyone, Authenticated Users and
// the local Users group.
class EveryAccount {
 public:
  EveryAccount() {
    const WELL_KNOWN_SID_TYPE types[] = {WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid};
    for (std::size_t i = 0; i < sids_.size(); ++i) {
      DWORD size = SECURITY_MAX_SID_SIZE;
      valid_[i] = ::CreateWellKnownSid(types[i], nullptr, sids_[i].data(), &size) != FALSE;
    }
  }
  bool Includes(PSID sid) const {
    for (std::size_t i = 0; i < sids_.size(); ++i) {
      if (valid_[i] && ::EqualSid(sid, const_cast<unsigned char*>(sids_[i].data()))) return true;
    }
    return false;
  }

 private:
  std::array<std::array<unsigned char, SECURITY_MAX_SID_SIZE>, 3> sids_{};
  std::array<bool, 3> valid_{};
};

// Whether an allow entry of the list grants the right to create files in the directory to
// an account that stands for every user. Entries that only pass on to children are not the
// directory's own.
bool GrantsEveryoneFileCreation(const ACL& dacl) {
  const EveryAccount everyone;
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                          FILE_ALL_ACCESS};
  for (DWORD i = 0; i < dacl.AceCount; ++i) {
    void* raw = nullptr;
    if (!::GetAce(const_cast<ACL*>(&dacl), i, &raw)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(raw);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(raw);
    DWORD mask = allowed->Mask;
    ::MapGenericMask(&mask, &mapping);
    if ((mask & FILE_ADD_FILE) != 0 && everyone.Includes(&allowed->SidStart)) return true;
  }
  return false;
}

}  // namespace

Result<DirectoryExposure> InspectDirectory(const std::string& path) {
  const std::string trimmed = WithoutTrailingDelimiter(path);
  // The attributes of the entry itself: a symbolic link or junction is not followed.
  const DWORD attributes = ::GetFileAttributesA(trimmed.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return win32::LastError(path);
  DirectoryExposure exposure;
  exposure.isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (exposure.isLink || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return exposure;

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code =
      ::GetNamedSecurityInfoA(trimmed.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) return win32::Win32Error(code, path);
  // No list at all lets everyone do everything.
  exposure.writableByEveryone = dacl == nullptr || GrantsEveryoneFileCreation(*dacl);
  ::LocalFree(descriptor);
  return exposure;
}

}  // namespace korvel::platform
