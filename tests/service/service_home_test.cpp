// Where the service keeps its files, and what an install makes writable for it.
#include "service/service_home.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "service/program.h"
#include "service_fakes.h"
#include "support/native_path.h"
#include "support/temp_dir.h"

namespace korvel::service {
namespace {

using ::testing::ElementsAre;
using testing::NativePath;

// The program path used by most cases. Its directory "/opt/korvel/" is the expected programDir,
// and its base name gives the settings file name "korvelholsvc.inf".
const std::string kProgram = NativePath("/opt/korvel/korvelholsvc");
// These are the state and configuration directories a service manager would hand over. One has no
// trailing slash and one has one. The expected results show stateDir always ending in "/" and the
// settings path joined without a doubled separator.
const platform::ServiceDirectories kManaged{NativePath("/var/lib/korvelholsvc"),
                                            NativePath("/etc/korvelholsvc/")};

// Managed directories win only when both hold: the manager supplied them and the program is not
// running in the console. The row "console, managed directories" still resolves beside the
// executable.
TEST(ServiceHomeTest, BesideTheExecutableUnlessAServiceManagerKeepsDirectoriesForIt) {
  // One row per combination; `what` labels the row in any failure message so a broken case can be
  // told apart.
  struct Case {
    const char* what;
    std::optional<platform::ServiceDirectories> managed;
    bool inConsole;
    std::string stateDir;
    std::string settingsPath;
  };
  const std::vector<Case> cases = {
      {"service, no managed directories", std::nullopt, false, NativePath("/opt/korvel/"),
       NativePath("/opt/korvel/korvelholsvc.inf")},
      {"console, no managed directories", std::nullopt, true, NativePath("/opt/korvel/"),
       NativePath("/opt/korvel/korvelholsvc.inf")},
      {"console, managed directories", kManaged, true, NativePath("/opt/korvel/"),
       NativePath("/opt/korvel/korvelholsvc.inf")},
      {"service, managed directories", kManaged, false, NativePath("/var/lib/korvelholsvc/"),
       NativePath("/etc/korvelholsvc/korvelholsvc.inf")},
  };
  for (const Case& c : cases) {
    // Each row calls DecideServiceHome afresh with the same program path, so rows cannot influence
    // one another.
    const relay::ServiceHome home = DecideServiceHome(kProgram, c.managed, c.inConsole);
    // programDir is the same in all four rows, whatever the managed directories or console flag.
    EXPECT_EQ(home.programDir, NativePath("/opt/korvel/")) << c.what;  // the child stays
    EXPECT_EQ(home.stateDir, c.stateDir) << c.what;
    EXPECT_EQ(home.settingsPath, c.settingsPath) << c.what;
  }
  // The settings file of a renamed program beside it follows the program's name.
  EXPECT_EQ(DecideServiceHome(NativePath("/opt/k/relay.exe"), std::nullopt, false).settingsPath,
            NativePath("/opt/k/relay.inf"));
}

// Both LINKFILEDIR and RESPONSEDIR keys are collected, numbered ones such as ".2" included, in
// file order. "/srv/hol/response/" and "/srv/hol/response" count as one entry, kept once without
// the slash. FILEINTERVAL contributes nothing, and a missing file yields an empty list rather than
// an error.
TEST(ServiceHomeTest, ExchangeDirectoriesAreEveryPairsDirectoriesOnce) {
  testing::TempDir dir;
  platform::FileSystem& files = platform::NativePlatform().files;
  // The whole text goes through NativePath so the paths inside it match the NativePath values
  // expected below.
  dir.Write("a.inf", NativePath("LINKFILEDIR=/srv/hol/link\n"
                                "RESPONSEDIR=/srv/hol/response/\n"
                                "LINKFILEDIR.2=/srv/hol/link2\n"
                                "RESPONSEDIR.2=/srv/hol/response\n"
                                "FILEINTERVAL=20\n"));
  EXPECT_THAT(ExchangeDirectories(files, dir / "a.inf"),
              ElementsAre(NativePath("/srv/hol/link"), NativePath("/srv/hol/response"),
                          NativePath("/srv/hol/link2")));
  EXPECT_TRUE(ExchangeDirectories(files, dir / "missing.inf").empty());
}

// The program's switches with a scripted service manager.
class ProgramHomeTest : public ::testing::Test {
 protected:
  // Builds a ProgramSetting from the fake host, the fake event log and the real file system. Its
  // worker factory records each ServiceHome before returning a fake worker. The result is
  // RunProgram's exit code.
  int Run(std::vector<std::string> arguments, const std::string& program) {
    const ProgramSetting setting{host_, events_, platform::NativePlatform().files, program,
                                 [this](relay::WorkerObserver&, const relay::ServiceHome& home) {
                                   // One home is appended per worker created, so a test can see
                                   // which home each run handed over.
                                   homes_.push_back(home);
                                   return testing::FakeWorkerFactory(probe_)();
                                 }};
    return RunProgram(arguments, setting);
  }

  testing::TempDir dir_;
  // probe_ is declared before host_ because host_ is constructed from it, and members initialise
  // in declaration order.
  testing::ServiceProbe probe_;
  testing::FakeServiceHost host_{probe_};
  testing::FakeEventLog events_;
  std::vector<relay::ServiceHome> homes_;
};

// The settings in the managed configuration directory and those beside the program name different
// directories. The expected list shows which file install read.
TEST_F(ProgramHomeTest, InstallMakesTheExchangeDirectoriesOfTheManagedSettingsWritable) {
  dir_.MakeDir("etc");
  dir_.Write("etc/korvelholsvc.inf", NativePath("LINKFILEDIR=/srv/l\nRESPONSEDIR=/srv/r\n"));
  dir_.Write("korvelholsvc.inf", NativePath("LINKFILEDIR=/beside/l\nRESPONSEDIR=/beside/r\n"));
  // The state directory is never created here; install only needs the configuration directory's
  // settings.
  host_.managed = platform::ServiceDirectories{dir_ / "state", dir_ / "etc"};
  EXPECT_EQ(Run({"/INSTALL"}, dir_ / "korvelholsvc"), 0);
  ASSERT_EQ(host_.installed.size(), 1u);
  // The link directory comes before the response directory, as in the file.
  EXPECT_THAT(host_.installed[0].writableDirectories,
              ElementsAre(NativePath("/srv/l"), NativePath("/srv/r")));

  // Without managed directories (Windows) the service may write wherever its account may.
  host_.managed.reset();
  // The same host records every install, so this second one is at index 1.
  EXPECT_EQ(Run({"/INSTALL"}, dir_ / "korvelholsvc"), 0);
  ASSERT_EQ(host_.installed.size(), 2u);
  EXPECT_TRUE(host_.installed[1].writableDirectories.empty());
}

// The same managed directories yield different state directories per mode: a plain run is a
// service and uses the managed state directory, while /CONSOLE stays beside the program.
TEST_F(ProgramHomeTest, TheWorkerGetsTheHomeOfHowTheProgramRuns) {
  host_.managed = kManaged;
  // Each run consumes one queued Stop. Without it the run would not end, so a Stop is queued
  // before every Run.
  probe_.controls.push_back({platform::ControlKind::Stop, 0});
  EXPECT_EQ(Run({}, kProgram), 0);
  probe_.controls.push_back({platform::ControlKind::Stop, 0});
  EXPECT_EQ(Run({"/CONSOLE"}, kProgram), 0);
  ASSERT_EQ(homes_.size(), 2u);
  EXPECT_EQ(homes_[0].stateDir, NativePath("/var/lib/korvelholsvc/"));
  EXPECT_EQ(homes_[1].stateDir, NativePath("/opt/korvel/"));
}

TEST_F(ProgramHomeTest, OnlyASilentRunIsUnattended) {
  // The install fails with the given kind, code and system text; the fourth field is left empty.
  host_.installError = {platform::OsErrorKind::AlreadyExists, 17, "File exists", {}};
  EXPECT_EQ(Run({"/INSTALL"}, kProgram), 1);
  EXPECT_FALSE(host_.unattended);
  // /SILENT only marks the host unattended; the exit code is still 1.
  EXPECT_EQ(Run({"/INSTALL", "/SILENT"}, kProgram), 1);
  EXPECT_TRUE(host_.unattended);
  // The failure is told all the same, where a script reads it.
  EXPECT_EQ(host_.errors.size(), 2u);
}

}  // namespace
}  // namespace korvel::service
