// How far a directory lies open, read from its access control list and its reparse point.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/directory_exposure.h"
#include "support/temp_dir.h"

namespace korvel::platform {
namespace {

// Gives the directory the access control list of the SDDL text, protected from inheritance;
// empty on success, otherwise why not.
std::string SetAccessList(const std::string& dir, const std::string& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return "the descriptor cannot be built: " + std::to_string(::GetLastError());
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  const DWORD code =
      ::SetNamedSecurityInfoA(const_cast<char*>(dir.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl, nullptr);
  const DWORD wanted = dacl == nullptr ? 0 : dacl->AceCount;
  const bool wantedNone = dacl == nullptr;
  ::LocalFree(descriptor);
  if (code != ERROR_SUCCESS) return "SetNamedSecurityInfo: " + std::to_string(code);
  // Where the system keeps no lists of its own (Wine on a file system without extended
  // attributes maps them to permission bits), what comes back differs from what was set.
  PACL kept = nullptr;
  PSECURITY_DESCRIPTOR keptDescriptor = nullptr;
  if (::GetNamedSecurityInfoA(dir.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &kept, nullptr, &keptDescriptor) != ERROR_SUCCESS) {
    return "GetNamedSecurityInfo failed";
  }
  const bool same =
      (kept == nullptr) == wantedNone && (kept == nullptr || kept->AceCount == wanted);
  char* text = nullptr;
  ::ConvertSecurityDescriptorToStringSecurityDescriptorA(keptDescriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
  const std::string readBack = text != nullptr ? text : "?";
  ::LocalFree(text);
  ::LocalFree(keptDescriptor);
  std::printf("DIAG %s -> %s\n", sddl.c_str(), readBack.c_str());
  return same ? std::string() : "the list read back differs from the one set: " + readBack;
}

TEST(Win32DirectoryExposureTest, AnAllowEntryForEveryAccountThatCreatesFilesIsWritableByEveryone) {
  // OW: the owner; WD: Everyone; AU: Authenticated Users; BU: Users; BA: Administrators.
  // 0x2: FILE_ADD_FILE; 0x4: FILE_ADD_SUBDIRECTORY; GW, GA: generic write and all.
  struct Case {
    const char* what;
    const char* sddl;
    bool writable;
  };
  const Case cases[] = {
      {"the owner alone", "D:P(A;;FA;;;OW)", false},
      {"Everyone may read", "D:P(A;;FA;;;OW)(A;;FR;;;WD)", false},
      {"Everyone may create files", "D:P(A;;FA;;;OW)(A;;0x2;;;WD)", true},
      {"Everyone may create directories only", "D:P(A;;FA;;;OW)(A;;0x4;;;WD)", false},
      {"Authenticated Users, generic write", "D:P(A;;FA;;;OW)(A;;GW;;;AU)", true},
      {"Users, generic all", "D:P(A;;FA;;;OW)(A;;GA;;;BU)", true},
      {"Administrators may write", "D:P(A;;FA;;;OW)(A;;FA;;;BA)", false},
      {"Everyone denied writing", "D:P(A;;FA;;;OW)(D;;FW;;;WD)", false},
      {"Everyone, for the files within only", "D:P(A;;FA;;;OW)(A;OIIO;FW;;;WD)", false},
      {"no list at all", "D:NO_ACCESS_CONTROL", true},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const std::string path = dir / "exchange";
    dir.MakeDir("exchange");
    const std::string failure = SetAccessList(path, c.sddl);
    if (!failure.empty()) continue;
    for (const std::string& spelling : {path, path + "\\"}) {
      const Result<DirectoryExposure> exposure = InspectDirectory(spelling);
      ASSERT_TRUE(exposure.ok()) << c.what << ": " << exposure.error().description;
      EXPECT_EQ(exposure.value().writableByEveryone, c.writable) << c.what << " " << spelling;
      EXPECT_FALSE(exposure.value().isLink) << c.what;
    }
    // The owner may always give itself its rights back, so that the directory can go.
    EXPECT_EQ(SetAccessList(path, "D:P(A;;FA;;;OW)(A;;FA;;;WD)"), "");
  }
}

TEST(Win32DirectoryExposureTest, APlainTemporaryDirectoryIsNeitherALinkNorOpenToEveryone) {
  testing::TempDir dir;
  const Result<DirectoryExposure> exposure = InspectDirectory(dir.path());
  ASSERT_TRUE(exposure.ok()) << exposure.error().description;
  EXPECT_FALSE(exposure.value().isLink);
  EXPECT_FALSE(exposure.value().writableByEveryone);
}

TEST(Win32DirectoryExposureTest, ALinkIsReportedAsALinkWithoutLookingAtItsTarget) {
  testing::TempDir dir;
  dir.MakeDir("target");
  ASSERT_EQ(SetAccessList(dir / "target", "D:NO_ACCESS_CONTROL"), "");
  const std::string link = dir / "link";
  if (!::CreateSymbolicLinkA(link.c_str(), (dir / "target").c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY)) {
    GTEST_SKIP() << "no directory link can be made here: " << ::GetLastError();
  }
  const Result<DirectoryExposure> exposure = InspectDirectory(link + "\\");
  ::RemoveDirectoryA(link.c_str());
  ASSERT_TRUE(exposure.ok()) << exposure.error().description;
  EXPECT_TRUE(exposure.value().isLink);
  EXPECT_FALSE(exposure.value().writableByEveryone);  // the target's list is not looked at
}

TEST(Win32DirectoryExposureTest, AMissingDirectoryIsAFailureNamingIt) {
  testing::TempDir dir;
  const Result<DirectoryExposure> exposure = InspectDirectory(dir / "none");
  ASSERT_TRUE(exposure.failed());
  EXPECT_EQ(exposure.error().kind, OsErrorKind::FileNotFound);
  EXPECT_EQ(exposure.error().subject, dir / "none");
}

}  // namespace
}  // namespace korvel::platform
