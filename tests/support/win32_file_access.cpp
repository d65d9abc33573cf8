// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <filesystem>
#include <system_error>
#include <vector>

#include "support/file_access.h"

namespace korvel::testing {
namespace {

// Returns a copy of the current user's SID, or an empty vector if the token or its user cannot be
// read. The first GetTokenInformation call only learns the buffer size.
std::vector<unsigned char> OwnUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::vector<unsigned char> sid;
  if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    // The SID lives inside buffer, which is freed on return, so its bytes are copied out.
    sid.assign(static_cast<unsigned char*>(user),
               static_cast<unsigned char*>(user) + ::GetLengthSid(user));
  }
  ::CloseHandle(token);
  return sid;
}

}  // namespace

// Fails if the DACL cannot be read, is null (which grants everyone access), or has no entry for
// the current user.
bool OnlyOwnerCanAccess(const std::string& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  std::vector<unsigned char> user = OwnUserSid();
  unsigned char system[SECURITY_MAX_SID_SIZE];
  unsigned char administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof system;
  ::CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size);
  size = sizeof administrators;
  ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size);

  // Every entry, inherited ones included, must allow one of the three; an entry for anyone
  // else (Users, Everyone, an inherited one) fails the test.
  bool ok = dacl != nullptr && !user.empty();
  bool userAllowed = false;
  for (DWORD i = 0; ok && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    // An entry of any other type, such as a deny entry, ends the check with false.
    ok = ::GetAce(dacl, i, &ace) &&
         static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE;
    if (!ok) break;
    const PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    const bool isUser = ::EqualSid(sid, user.data()) != 0;
    userAllowed = userAllowed || isUser;
    ok = isUser || ::EqualSid(sid, system) || ::EqualSid(sid, administrators);
  }
  ::LocalFree(descriptor);
  return ok && userAllowed;
}

}  // namespace korvel::testing

namespace korvel::testing {

// Deletes the tree and ignores every error.
void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace korvel::testing
