// The built program, copied into a temporary directory with its settings, run as systemd and
// as a person would run it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "notify_socket.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr auto kPatience = 30s;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("NOTIFY_SOCKET");  // the children inherit the test's environment
    fs::copy_file(KORVEL_SERVICE_PROGRAM, dir_ / "korvelholsvc");
    // The program finds its files by its resolved path.
    program_ = fs::canonical(dir_ / "korvelholsvc").string();
    home_ = fs::path(program_).parent_path().string() + "/";
  }

  // The settings file, beside the program unless named otherwise; lead: what comes before
  // its first line (a byte-order mark).
  void WriteSettings(const std::string& file = "korvelholsvc.inf", const std::string& lead = "") {
    dir_.MakeDir("link/control");
    dir_.MakeDir("response/control");
    dir_.Write(file, lead + "LINKFILEDIR=" + home_ + "link\nRESPONSEDIR=" + home_ +
                         "response\nFILEINTERVAL=20\n");
  }

  testing::ProgramResult Run(std::vector<std::string> arguments,
                             std::map<std::string, std::string> environment = {}) {
    return testing::RunProgram(program_, arguments, kPatience, environment);
  }

  testing::TempDir dir_;
  std::string program_;
  std::string home_;  // the program's directory, with a trailing "/"
};

// Install and uninstall, into a unit directory of the test's own.
class InstallTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir_.MakeDir("units");
  }
  testing::ProgramResult Switches(std::vector<std::string> arguments) {
    return Run(arguments,
               {{"KORVEL_UNIT_DIR", dir_ / "units"}, {"CONFIGURATION_DIRECTORY", dir_ / "etc"}});
  }
  std::string Unit() const { return dir_.Read("units/KorvelHOLService.service"); }
  bool UnitExists() const { return dir_.Exists("units/KorvelHOLService.service"); }
};

TEST_F(InstallTest, InstallWritesTheUnitAndUninstallRemovesIt) {
  WriteSettings("etc/korvelholsvc.inf");
  const testing::ProgramResult installed = Switches({"/INSTALL"});
  EXPECT_EQ(installed.exitCode, 0);
  EXPECT_EQ(installed.out, "Service installed successfully\n");
  EXPECT_EQ(installed.err, "");
  // The unit runs exactly this program, confined, with the exchange directories of the
  // settings in the configuration directory writable.
  const std::string unit = Unit();
  EXPECT_THAT(unit, StartsWith("[Unit]\nDescription=Korvel HIC Online Service\n"));
  EXPECT_THAT(unit, HasSubstr("\nExecStart=\"" + program_ + "\"\n"));
  EXPECT_THAT(unit, HasSubstr("\nProtectSystem=strict\n"));
  EXPECT_THAT(unit, HasSubstr("\nReadWritePaths=\"-" + home_ + "link\"\nReadWritePaths=\"-" +
                              home_ + "response\"\n"));
  EXPECT_EQ(fs::status(dir_ / "units/KorvelHOLService.service").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);

  const testing::ProgramResult uninstalled = Switches({"-uninstall"});
  EXPECT_EQ(uninstalled.exitCode, 0);
  EXPECT_EQ(uninstalled.out, "Service uninstalled successfully\n");
  EXPECT_EQ(uninstalled.err, "");
  EXPECT_FALSE(UnitExists());
}

TEST_F(InstallTest, FailuresAreShownEvenWhenSilentAndEndWithExitCodeOne) {
  const testing::ProgramResult first = Switches({"/install", "/SILENT"});
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(first.err, "");
  const std::string unit = Unit();

  // Install wins over uninstall; the existing unit is neither replaced nor removed.
  const testing::ProgramResult again = Switches({"-Silent", "/uninstall", "-INSTALL"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err,
            "Service \"Korvel HIC Online Service\" failed to install with error: \"System "
            "Error.  Code: 17.\r\nFile exists\"\n");
  EXPECT_EQ(Unit(), unit);

  EXPECT_EQ(Switches({"/UNINSTALL", "/silent"}).exitCode, 0);
  const testing::ProgramResult missing = Switches({"/UNINSTALL", "/silent"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "Service \"Korvel HIC Online Service\" failed to uninstall with error: \"System "
            "Error.  Code: 2.\r\nNo such file or directory\"\n");
}

TEST_F(InstallTest, AMissingUnitDirectoryFailsTheInstall) {
  const testing::ProgramResult outcome =
      Run({"/INSTALL"}, {{"KORVEL_UNIT_DIR", dir_ / "no-such-dir"}});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_THAT(outcome.err, HasSubstr("failed to install with error: \"System Error.  Code: 2."));
}

TEST_F(InstallTest, TheBareWordIsNoSwitch) {
  const testing::ProgramResult outcome = Switches({"INSTALL"});
  EXPECT_NE(outcome.exitCode, 0);  // it ran as a service, without systemd
  EXPECT_EQ(outcome.out, "");
  EXPECT_THAT(outcome.err, HasSubstr("not started by systemd"));
  EXPECT_FALSE(UnitExists());
}

TEST_F(ProgramTest, HelpAndVersionPrintToStandardOutput) {
  for (const std::string help : {"--help", "/?", "-HELP"}) {
    const testing::ProgramResult outcome = Run({help});
    EXPECT_EQ(outcome.exitCode, 0) << help;
    EXPECT_THAT(outcome.out, HasSubstr("korvelholsvc /INSTALL [/SILENT]")) << help;
    EXPECT_EQ(outcome.err, "") << help;
  }
  const testing::ProgramResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_THAT(version.out, ::testing::MatchesRegex("korvelholsvc [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  EXPECT_EQ(version.err, "");
}

TEST_F(ProgramTest, CheckReportsWhatToMendAndEndsWithOneOrZeroWhenClean) {
  WriteSettings("korvelholsvc.inf", "\xEF\xBB\xBF");
  dir_.Write("korvelholsvc.inf", dir_.Read("korvelholsvc.inf") + "FILEINTERVALL=9\n");
  const testing::ProgramResult findings = Run({"/CHECK"});
  EXPECT_EQ(findings.exitCode, 1);
  const std::string settings = home_ + "korvelholsvc.inf: ";
  EXPECT_THAT(findings.out, HasSubstr(settings + "the file begins with a byte-order mark"));
  EXPECT_THAT(findings.out, HasSubstr(settings + "line 4: unknown key \"FILEINTERVALL\""));
  EXPECT_THAT(findings.out, HasSubstr(settings + "key file \"" + home_ + "cc.dat\""));
  EXPECT_THAT(findings.out, HasSubstr(settings + "child program \"" + home_ + "tarnex.exe\""));
  EXPECT_THAT(findings.out, HasSubstr(settings + "4 problems found\n"));

  WriteSettings();
  dir_.Write("cc.dat", "keys");
  dir_.Write("tarnex.exe", "");
  const testing::ProgramResult clean = Run({"-check"});
  EXPECT_EQ(clean.exitCode, 0);
  EXPECT_EQ(clean.out, settings + "no problems found\n");
  EXPECT_FALSE(dir_.Exists("error.txt"));  // no worker ran
}

// Run as systemd runs it: with a notification socket that the test reads, and the state and
// configuration directories that the unit asks for.
class ServiceProcessTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir_.MakeDir("state");
    dir_.MakeDir("etc");
  }
  void Start() {
    socket_ = std::make_unique<testing::NotifySocket>(dir_ / "notify");
    service_ = std::make_unique<testing::BackgroundProgram>(
        program_, std::vector<std::string>{}, dir_ / "service.err",
        std::map<std::string, std::string>{{"NOTIFY_SOCKET", dir_ / "notify"},
                                           {"STATE_DIRECTORY", dir_ / "state"},
                                           {"CONFIGURATION_DIRECTORY", dir_ / "etc"}});
  }
  void ExpectMessage(const std::string& text) {
    EXPECT_TRUE(socket_->AwaitMessageWith(text, kPatience))
        << "no message with " << text << "; seen: " << ::testing::PrintToString(socket_->seen());
  }
  int End() { return service_->Wait(kPatience).value_or(-1); }

  std::unique_ptr<testing::NotifySocket> socket_;
  std::unique_ptr<testing::BackgroundProgram> service_;
};

TEST_F(ServiceProcessTest, ReportsReadinessStatusPauseContinueAndStop) {
  WriteSettings("etc/korvelholsvc.inf");
  Start();
  ExpectMessage("STATUS=Starting");
  ExpectMessage("READY=1");
  // After every pass: pairs, children, queue and the last error.
  ExpectMessage("STATUS=1 directory pair, 0 children running, 0 requests queued; no error");
  // A hang-up is logged and ignored: the pause after it is still served.
  service_->Signal(SIGHUP);
  service_->Signal(SIGTSTP);  // a pause is only reported: the process is not stopped
  ExpectMessage("STATUS=Paused");
  service_->Signal(SIGCONT);
  ExpectMessage("STATUS=Running");
  service_->Signal(SIGTERM);
  ExpectMessage("STOPPING=1");
  EXPECT_EQ(End(), 0);
  EXPECT_FALSE(dir_.Exists("state/error.txt")) << dir_.Read("state/error.txt");
}

TEST_F(ServiceProcessTest, AByteOrderMarkDoesNotLoseTheFirstKey) {
  WriteSettings("etc/korvelholsvc.inf", "\xEF\xBB\xBF");
  Start();
  ExpectMessage("READY=1");
  dir_.Write("link/bom.hlf", "request");
  dir_.Write("link/control/bom.hlf", "");
  EXPECT_TRUE(testing::WaitUntil([&] { return !dir_.Exists("link/control/bom.hlf"); }, kPatience))
      << "the link directory of the first line was not served";
  service_->Signal(SIGTERM);
  EXPECT_EQ(End(), 0);
}

TEST_F(ServiceProcessTest, AWorkerThatCannotStartFailsTheStartWithoutReadiness) {
  Start();  // no settings file beside the program
  ExpectMessage("STOPPING=1");
  EXPECT_EQ(End(), 1);
  for (const std::string& message : socket_->seen()) {
    EXPECT_THAT(message, ::testing::Not(HasSubstr("READY=1")));
  }
  ASSERT_TRUE(dir_.Exists("state/error.txt"));
  EXPECT_THAT(dir_.Read("state/error.txt"),
              StartsWith("Cannot open file \"" + dir_ / "etc/korvelholsvc.inf\"."));
  EXPECT_FALSE(dir_.Exists("error.txt"));
}

TEST_F(ServiceProcessTest, StartedByHandItSaysWhyOnStandardErrorAndEndsWithAFailure) {
  WriteSettings();
  const testing::ProgramResult outcome = Run({});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_THAT(outcome.err, HasSubstr("it was not started by systemd"));
  EXPECT_FALSE(dir_.Exists("error.txt"));  // no worker ran
}

// Run in the foreground, as a person watching it.
class ConsoleProcessTest : public ProgramTest {
 protected:
  std::string Console() const { return dir_.Exists("console.err") ? dir_.Read("console.err") : ""; }
  bool AwaitConsole(const std::string& text) {
    return testing::WaitUntil([&] { return Console().find(text) != std::string::npos; }, kPatience);
  }
};

TEST_F(ConsoleProcessTest, RunsUntilInterruptedOrTerminatedThenStopsTheWorker) {
  WriteSettings();
  for (const int signal : {SIGINT, SIGTERM}) {
    testing::BackgroundProgram console(program_, {"/CONSOLE"}, dir_ / "console.err");
    ASSERT_TRUE(AwaitConsole("started with 1 directory pair(s)")) << Console();
    // Each thing the worker does shows as a line: here the intake of a dropped request.
    const std::string name = "r" + std::to_string(signal);
    dir_.Write("link/" + name + ".hlf", "request");
    dir_.Write("link/control/" + name + ".hlf", "");
    EXPECT_TRUE(AwaitConsole("queued " + home_ + "link/" + name + ".hlq")) << Console();
    console.Signal(signal);
    EXPECT_EQ(console.Wait(kPatience), 0) << "signal " << signal << ": " << Console();
    EXPECT_THAT(Console(), HasSubstr("Stopped"));
  }
}

TEST_F(ConsoleProcessTest, AWorkerThatCannotStartEndsTheRunWithAFailure) {
  // In the console everything lies beside the program, whatever directories systemd names.
  const testing::ProgramResult outcome =
      Run({"-console"},
          {{"STATE_DIRECTORY", dir_ / "state"}, {"CONFIGURATION_DIRECTORY", dir_ / "etc"}});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_THAT(outcome.err, HasSubstr("Service failed on start: Cannot open file \"" + home_ +
                                     "korvelholsvc.inf\""));
  EXPECT_TRUE(dir_.Exists("error.txt"));
}

}  // namespace
}  // namespace korvel
