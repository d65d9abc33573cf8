// How far a directory lies open, read from its access control list and its reparse point.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <iostream>
#include <string>

#include "platform/directory_exposure.h"
#include "support/temp_dir.h"

namespace korvel::platform {
namespace {

// The access control list of a security descriptor in SDDL form ("D:...").
std::string ListText(PSECURITY_DESCRIPTOR descriptor) {
  char* text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorA(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return "?";
  }
  std::string list = text;
  ::LocalFree(text);
  return list;
}

// The list's text without the "auto-inherited" flag, which the system may add as it stores a
// list.
std::string WithoutAutoInherited(std::string list) {
  const std::size_t entries = list.find('(');
  const std::size_t flag = list.find("AI");
  if (flag != std::string::npos && flag < entries) list.erase(flag, 2);
  return list;
}

struct ListSet {
  bool set = false;   // the system took the list
  bool kept = false;  // and keeps it as it was given
  std::string readBack;
};

// Gives the directory the access control list of the SDDL text, protected from inheritance,
// and reads back what the system keeps.
ListSet SetAccessList(const std::string& dir, const std::string& sddl) {
  ListSet outcome;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    outcome.readBack = "the descriptor cannot be built: " + std::to_string(::GetLastError());
    return outcome;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  const std::string given = ListText(descriptor);
  const DWORD code =
      ::SetNamedSecurityInfoA(const_cast<char*>(dir.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl, nullptr);
  ::LocalFree(descriptor);
  if (code != ERROR_SUCCESS) {
    outcome.readBack = "SetNamedSecurityInfo: " + std::to_string(code);
    return outcome;
  }
  outcome.set = true;
  PSECURITY_DESCRIPTOR kept = nullptr;
  PACL keptList = nullptr;
  if (::GetNamedSecurityInfoA(dir.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &keptList, nullptr, &kept) == ERROR_SUCCESS) {
    outcome.readBack = ListText(kept);
    outcome.kept = WithoutAutoInherited(outcome.readBack) == WithoutAutoInherited(given);
    ::LocalFree(kept);
  }
  return outcome;
}

TEST(Win32DirectoryExposureTest, AnAllowEntryForEveryAccountThatCreatesFilesIsWritableByEveryone) {
  // OW: the owner; WD: Everyone; AU: Authenticated Users; BU: Users; BA: Administrators.
  // 0x2: FILE_ADD_FILE; 0x4: FILE_ADD_SUBDIRECTORY; GW, GA: generic write and all.
  struct Case {
    const char* what;
    const char* sddl;
    bool writable;
    // Wine keeps no lists, only permission bits, which hold this case's point all the same.
    bool asPermissionBits;
  };
  const Case cases[] = {
      {"the owner alone", "D:P(A;;FA;;;OW)", false, true},
      {"Everyone may read", "D:P(A;;FA;;;OW)(A;;FR;;;WD)", false, true},
      {"Everyone may create files", "D:P(A;;FA;;;OW)(A;;0x2;;;WD)", true, true},
      {"Everyone may create directories only", "D:P(A;;FA;;;OW)(A;;0x4;;;WD)", false, false},
      {"Authenticated Users, generic write", "D:P(A;;FA;;;OW)(A;;GW;;;AU)", true, false},
      {"Users, generic all", "D:P(A;;FA;;;OW)(A;;GA;;;BU)", true, false},
      {"Administrators may write", "D:P(A;;FA;;;OW)(A;;FA;;;BA)", false, true},
      {"Everyone denied writing", "D:P(A;;FA;;;OW)(D;;FW;;;WD)", false, true},
      {"Everyone, for the files within only", "D:P(A;;FA;;;OW)(A;OIIO;FW;;;WD)", false, false},
      {"no list at all", "D:NO_ACCESS_CONTROL", true, false},
  };
  int checkedWritable = 0;
  int checkedClosed = 0;
  for (const Case& c : cases) {
    testing::TempDir dir;
    const std::string path = dir / "exchange";
    dir.MakeDir("exchange");
    const ListSet list = SetAccessList(path, c.sddl);
    if (!list.set) GTEST_SKIP() << "no access list can be set here: " << list.readBack;
    if (!list.kept && !c.asPermissionBits) {
      std::cout << "[ not kept ] " << c.what << ": " << c.sddl << " came back as " << list.readBack
                << "\n";
      continue;
    }
    for (const std::string& spelling : {path, path + "\\"}) {
      const Result<DirectoryExposure> exposure = InspectDirectory(spelling);
      ASSERT_TRUE(exposure.ok()) << c.what << ": " << exposure.error().description;
      EXPECT_EQ(exposure.value().writableByEveryone, c.writable)
          << c.what << " " << spelling << ", kept as " << list.readBack;
      EXPECT_FALSE(exposure.value().isLink) << c.what;
    }
    ++(c.writable ? checkedWritable : checkedClosed);
    // The owner gives itself its rights back, so that the directory can go.
    EXPECT_TRUE(SetAccessList(path, "D:P(A;;FA;;;OW)").set);
  }
  EXPECT_GT(checkedWritable, 0);
  EXPECT_GT(checkedClosed, 0);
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
  ASSERT_TRUE(SetAccessList(dir / "target", "D:P(A;;FA;;;OW)(A;;0x2;;;WD)").set);
  ASSERT_TRUE(InspectDirectory(dir / "target").value_or({}).writableByEveryone);
  const std::string link = dir / "link";
  // (Wine answers success without making the link.)
  if (!::CreateSymbolicLinkA(link.c_str(), (dir / "target").c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY) ||
      ::GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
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
