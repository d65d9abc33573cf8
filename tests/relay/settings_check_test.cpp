/*
 * Checks CheckSettings, which reads the settings file beside the given executable path and returns
 * a list of findings that is empty when the set-up is sound. The fixture builds a program
 * directory with a key file, the child program and the directories of one pair. Each test writes
 * settings text through Settings, runs Check and matches the findings by substring. Findings name
 * lines by their number, directories with a trailing delimiter, and the settings, key and child
 * program files by full path. The check must leave no probe files behind and create no control
 * directory.
 */
#include "relay/settings_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace korvel::relay {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A program directory with the files the service needs and the directories of one pair.
class SettingsCheckTest : public ::testing::Test {
 protected:
  SettingsCheckTest() {
    dir_.Write("cc.dat", "keys");
    dir_.Write("tarnex.exe", "");
    dir_.MakeDir("link/control");
    dir_.MakeDir("response");
  }
  // The settings, after a first pair of existing directories; "@/" is the directory.
  void Settings(std::string extra, std::string_view start = "") {
    std::string text = std::string(start) + "LINKFILEDIR=@/link\nRESPONSEDIR=@/response\n" + extra;
    for (std::size_t at; (at = text.find("@/")) != std::string::npos;) {
      text.replace(at, 2, dir_.path());
    }
    dir_.Write("korvelholsvc.inf", text);
  }
  std::vector<std::string> Check() {
    return CheckSettings(platform::NativePlatform().files,
                         HomeBesideExecutable(dir_ / "korvelholsvc"));
  }

  testing::TempDir dir_;
};

TEST_F(SettingsCheckTest, ACleanSetUpHasNoFindingsAndLeavesNothingBehind) {
  // The hexadecimal interval with leading zeros, the ENV- line and the word flags all pass without
  // a finding.
  Settings("FILEINTERVAL=$0000000FA\nKEEPHLF=no\nENV- X=A^B\nLOGREQUESTS=Y\nWAKEONCHANGE=Y\n");
  EXPECT_THAT(Check(), IsEmpty());
  // Any writability probe named .korvelholsvc-check must be gone from both the link directory and
  // its control directory.
  EXPECT_FALSE(dir_.Exists("link/.korvelholsvc-check"));
  EXPECT_FALSE(dir_.Exists("link/control/.korvelholsvc-check"));
  EXPECT_FALSE(dir_.Exists("response/control"));  // a control directory is not made
}

TEST_F(SettingsCheckTest, LinesThatSetNothingAreNamedByTheirNumber) {
  const struct {
    std::string lines;
    std::string finding;
  } cases[] = {
      {"FILEINTERVALL=5", "line 3: unknown key \"FILEINTERVALL\""},
      {"just words", "line 3: no \"=\""},
      {"FILEINTERVAL =250", "line 3: blank around the name \"FILEINTERVAL\" before \"=\""},
      {"KEEPHLF= Y", "line 3: blank after \"=\"; KEEPHLF is off"},
      {"FILEINTERVAL=250 ", "line 3: \"250 \" is not a number; FILEINTERVAL keeps its default"},
      {"FILESPERCYCLE=$100000000", "is not a number"},
      {"linkfiledir=@/other", "line 3: \"linkfiledir\" repeats line 1; only the first counts"},
      {"RESPONSEDIR.Q=@/response", "line 3: no LINKFILEDIR.Q line; RESPONSEDIR.Q makes no pair"},
  };
  for (const auto& c : cases) {
    Settings(c.lines + "\n");
    EXPECT_THAT(Check(), ElementsAre(HasSubstr(c.finding))) << c.lines;
  }
}

TEST_F(SettingsCheckTest, AByteOrderMarkIsReportedAndTheFirstKeyStillCounts) {
  Settings("", "\xEF\xBB\xBF");
  // Were the mark part of the first key, LINKFILEDIR would be unknown and missing.
  EXPECT_THAT(Check(), ElementsAre(HasSubstr("byte-order mark")));
}

TEST_F(SettingsCheckTest, MissingOrUnwritableDirectoriesAreReported) {
  // The ".B" pair is pair 2 and the unsuffixed pair is pair 1. The missing directory is reported
  // with a trailing delimiter.
  Settings("LINKFILEDIR.B=@/nowhere\nRESPONSEDIR.B=@/response\n");
  EXPECT_THAT(Check(), ElementsAre(HasSubstr("link directory of pair 2 \"" + (dir_ / "nowhere/") +
                                             "\" does not exist")));
  // A plain file where the response directory should be is also reported.
  dir_.Write("notadir", "");
  Settings("LINKFILEDIR.B=@/link\nRESPONSEDIR.B=@/notadir\n");
  EXPECT_THAT(Check(), ElementsAre(HasSubstr("response directory of pair 2")));
}

TEST_F(SettingsCheckTest, UnsetDirectoriesAKeyFileAndTheChildProgramAreReported) {
  // The file is written directly, without Settings, so neither directory key is set.
  dir_.Write("korvelholsvc.inf", "FILEINTERVAL=100\n");
  std::filesystem::remove(dir_ / "cc.dat");
  std::filesystem::remove(dir_ / "tarnex.exe");
  const std::vector<std::string> findings = Check();
  EXPECT_THAT(findings, ::testing::Contains(HasSubstr("LINKFILEDIR is not set")));
  EXPECT_THAT(findings, ::testing::Contains(HasSubstr("RESPONSEDIR is not set")));
  EXPECT_THAT(findings, ::testing::Contains(
                            HasSubstr("key file \"" + (dir_ / "cc.dat") + "\" cannot be read")));
  EXPECT_THAT(findings, ::testing::Contains(HasSubstr("child program \"" + (dir_ / "tarnex.exe") +
                                                      "\" does not exist")));
}

// The fixture writes no settings file. The open failure is then the only finding, and no other
// check is reported.
TEST_F(SettingsCheckTest, ASettingsFileThatCannotBeReadIsTheOneFinding) {
  EXPECT_THAT(Check(),
              ElementsAre(HasSubstr("Cannot open file \"" + (dir_ / "korvelholsvc.inf") + "\"")));
}

}  // namespace
}  // namespace korvel::relay
