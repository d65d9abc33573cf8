// The program run as a service, against a scripted service manager.
#include "service/service_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "platform/platform.h"
#include "service/failure_log.h"
#include "service/program.h"
#include "service/worker_monitor.h"
#include "service_fakes.h"
#include "support/native_path.h"
#include "util/error.h"
#include "util/version.h"

namespace korvel::service {
namespace {

using platform::ControlKind;
using ::testing::ElementsAre;
using testing::FakeEventLog;
using Entry = testing::FakeEventLog::Entry;

// Run drives RunProgram against a fake service host whose probe_ records every status, worker and
// connect event in order. Controls come from Send. The factory keeps the observer, so hooks can
// report as the worker would.
class ServiceRunTest : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> arguments = {}) {
    ProgramSetting setting{host_, events_, files_, testing::NativePath("/opt/korvel/korvelholsvc"),
                           [this](relay::WorkerObserver& observer, const relay::ServiceHome&) {
                             // The observer is kept so onWorkerCreated hooks can call Started,
                             // PassEnded or the failure callbacks during the run; it points into
                             // that run only.
                             observer_ = &observer;
                             return testing::FakeWorkerFactory(probe_)();
                           }};
    // The process would end here; the test keeps what had happened by then.
    setting.endProcess = [this](int exitCode) {
      // Copying the events at this moment shows exactly what had happened before a real process
      // would have ended. Later events come only from the test's run carrying on.
      endedProcessWith_ = exitCode;
      eventsAtProcessEnd_ = probe_.events;
    };
    return RunProgram(arguments, setting);
  }

  // Controls are queued with custom code 0 and delivered in the order given; each Run consumes
  // those it needs.
  void Send(std::initializer_list<ControlKind> kinds) {
    for (const ControlKind kind : kinds) probe_.controls.push_back({kind, 0});
  }

  testing::ServiceProbe probe_;
  // Built from probe_, which is why probe_ is declared first.
  testing::FakeServiceHost host_{probe_};
  platform::FileSystem& files_ = platform::NativePlatform().files;
  FakeEventLog events_;
  relay::WorkerObserver* observer_ = nullptr;
  // Stays empty unless endProcess is called, which lets a test tell a shutdown from a stop.
  std::optional<int> endedProcessWith_;
  std::vector<std::string> eventsAtProcessEnd_;
};

TEST_F(ServiceRunTest, StartedByHandWritesOneEntryUnderTheProgramNameAndFails) {
  // The connect error carries no service name (fourth field empty). The entry is therefore filed
  // under the program's base name, "korvelholsvc".
  probe_.connectError = {platform::OsErrorKind::Other, 107,
                         "The program must be started by the service manager", {}};
  EXPECT_EQ(Run(), 1);
  // Connecting failed before any worker could be made.
  EXPECT_EQ(probe_.workersCreated, 0);
  EXPECT_THAT(events_.entries,
              ElementsAre(Entry{"error", "korvelholsvc",
                                "The program must be started by the service manager"}));
  // The failure reaches only the event log and the console, not the host's information or error
  // channels.
  EXPECT_TRUE(host_.information.empty());
  EXPECT_TRUE(host_.errors.empty());
  // The person who started it reads the same on the console.
  EXPECT_THAT(host_.consoleLines,
              ElementsAre("The program must be started by the service manager"));
}

TEST_F(ServiceRunTest, AControlHandlerThatCannotBeRegisteredIsLoggedUnderTheServiceName) {
  // Here the error names the service, and that name becomes the entry's source instead of the
  // program name.
  probe_.connectError = {platform::OsErrorKind::Other, 1063, "The handler could not be registered",
                         "KorvelHOLService"};
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(probe_.workersCreated, 0);
  EXPECT_THAT(events_.entries, ElementsAre(Entry{"error", "KorvelHOLService",
                                                 "The handler could not be registered"}));
}

TEST_F(ServiceRunTest, ABareSwitchWordRunsAsAService) {
  probe_.connectError = {platform::OsErrorKind::Other, 107, "not started by the manager", {}};
  // A word without a "/" or "-" prefix is no switch. The program tries to connect as a service,
  // and nothing is installed.
  EXPECT_EQ(Run({"INSTALL"}), 1);
  EXPECT_TRUE(host_.installed.empty());
  EXPECT_THAT(probe_.events, ElementsAre("connect KorvelHOLService"));
}

TEST_F(ServiceRunTest, ReportsEachControlRequestAndStopsTheWorkerOnStop) {
  // After Pause, Interrogate reports the current status again, hence the second "Paused" below.
  // Custom adds no event at all.
  Send({ControlKind::Pause, ControlKind::Interrogate, ControlKind::Continue, ControlKind::Custom,
        ControlKind::Stop});
  EXPECT_EQ(Run(), 0);
  // Pause and continue change only the reported status; the worker is left alone until the
  // stop, which terminates it and waits for it before the service reports itself stopped.
  EXPECT_THAT(probe_.events,
              ElementsAre("connect KorvelHOLService", "StartPending", "create", "Running",
                          "PausePending", "Paused", "Paused", "ContinuePending", "Running",
                          "StopPending", "terminate", "wait", "release", "Stopped(0)"));
  EXPECT_TRUE(events_.entries.empty());
}

// A system shutdown ends the process once "stopped" is reported: the worker is neither asked to
// stop nor waited for, so none of its shut-down work runs; the next start answers what was in
// flight. A stop, by contrast, never ends the process early.
TEST_F(ServiceRunTest, ASystemShutdownEndsTheProcessWithoutTheWorkersShutDownWork) {
  // Shutdown is the only control; the event snapshot must lack terminate, wait and release.
  Send({ControlKind::Shutdown});
  // The exit code is not checked, since the process would already have ended through endProcess.
  Run();
  ASSERT_EQ(endedProcessWith_, 0);
  EXPECT_THAT(eventsAtProcessEnd_, ElementsAre("connect KorvelHOLService", "StartPending", "create",
                                               "Running", "StopPending", "Stopped(0)"));

  // Cleared so the second run can show that a stop never calls endProcess.
  endedProcessWith_.reset();
  Send({ControlKind::Stop});
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(endedProcessWith_.has_value());
}

TEST_F(ServiceRunTest, AFailedStartIsLoggedAndTheServiceStopsWithAFailure) {
  // The factory throws before any worker exists, so no "create" event appears and no "Running" is
  // reported.
  const ProgramSetting setting{
      host_, events_, files_, testing::NativePath("/opt/korvel/korvelholsvc"),
      [](relay::WorkerObserver&, const relay::ServiceHome&) -> std::unique_ptr<ServiceWorker> {
        throw Error("Thread creation error: Out of memory");
      }};
  EXPECT_EQ(RunProgram({}, setting), 1);
  // The start fails straight from StartPending to Stopped(1), with the error text prefixed
  // "Service failed on start: ".
  EXPECT_THAT(probe_.events, ElementsAre("connect KorvelHOLService", "StartPending", "Stopped(1)"));
  EXPECT_THAT(events_.entries,
              ElementsAre(Entry{"error", "KorvelHOLService",
                                "Service failed on start: Thread creation error: Out of memory"}));
}

TEST_F(ServiceRunTest, AFailedWorkerStartUpIsLoggedAndEndsTheServiceWithAFailure) {
  probe_.onWorkerCreated = [this] {
    // Called while the worker is being created. The events show it "posted" and handled only after
    // "Running" was reported, then the normal stop sequence with exit 1.
    observer_->StartupFailed("Cannot open file \"/opt/korvel/korvelholsvc.inf\". No such file");
  };
  EXPECT_EQ(Run(), 1);
  EXPECT_THAT(probe_.events,
              ElementsAre("connect KorvelHOLService", "StartPending", "create", "posted", "Running",
                          "StopPending", "terminate", "wait", "release", "Stopped(1)"));
  EXPECT_THAT(events_.entries,
              ElementsAre(Entry{"error", "KorvelHOLService",
                                "Service failed on start: Cannot open file "
                                "\"/opt/korvel/korvelholsvc.inf\". No such file"}));
}

TEST_F(ServiceRunTest, AFailedStopIsLoggedAndTheRunningStatusReportedAgain) {
  int waits = 0;
  // Only the first wait throws, so the first Stop fails and the second completes the stop.
  probe_.onWorkerWaitedFor = [&waits] {
    if (++waits == 1) throw Error("Wait failed");
  };
  // Pause first, so the status to fall back on after the failed stop is "Paused".
  Send({ControlKind::Pause, ControlKind::Stop, ControlKind::Stop});
  EXPECT_EQ(Run(), 0);
  // After the failed wait, the status held before the stop is reported again, and neither release
  // nor Stopped follows until the second Stop.
  EXPECT_THAT(probe_.events,
              ElementsAre("connect KorvelHOLService", "StartPending", "create", "Running",
                          "PausePending", "Paused", "StopPending", "terminate", "wait", "Paused",
                          "StopPending", "terminate", "wait", "release", "Stopped(0)"));
  EXPECT_THAT(events_.entries, ElementsAre(Entry{"error", "KorvelHOLService",
                                                 "Service failed on stop: Wait failed"}));
}

TEST_F(ServiceRunTest, AnUnwritableErrorFileIsLoggedAndTheServiceGoesOn) {
  probe_.onWorkerCreated = [this] {
    // The file text and the system's text arrive separately; both must appear in the one entry,
    // and the run still ends with exit 0.
    observer_->ErrorFileUnwritable("Cannot open file \"/l/x.hlq\"", "Permission denied");
  };
  Send({ControlKind::Stop});
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(events_.entries.size(), 1u);
  EXPECT_EQ(events_.entries[0].source, "KorvelHOLService");
  EXPECT_THAT(events_.entries[0].text, ::testing::HasSubstr("Permission denied"));
  EXPECT_THAT(events_.entries[0].text, ::testing::HasSubstr("Cannot open file \"/l/x.hlq\""));
}

TEST_F(ServiceRunTest, AFailedStatusReportIsLoggedWithTheSystemsText) {
  // Every status report fails, yet the service runs and stops normally.
  probe_.reportError = {platform::OsErrorKind::Other, 111, "Connection refused", {}};
  Send({ControlKind::Stop});
  EXPECT_EQ(Run(), 0);
  // Each failed report adds its own entry with the system's text unchanged. Four reports here give
  // four entries.
  ASSERT_EQ(events_.entries.size(), 4u);  // start-pending, running, stop-pending, stopped
  for (const Entry& entry : events_.entries) {
    EXPECT_EQ(entry, (Entry{"error", "KorvelHOLService", "Connection refused"}));
  }
}

TEST_F(ServiceRunTest, ReadinessWaitsForTheWorkersSettingsAndEachPassReportsAStatusLine) {
  // Two default pairs give the "2 directory pairs" in the status line.
  const std::vector<relay::DirectoryPair> pairs(2);
  const relay::RunningTable none;
  const std::string failure = "Cannot open file \"/l/x.hlf\". No such file";
  probe_.onWorkerCreated = [&] {
    // Readiness ("ready") is reported only once Started arrives, and before "Running".
    observer_->Started(relay::WorkerSettings{}, pairs);
    // The fourth field points at the failure text and the fifth carries the error code 2 that the
    // first entry's fields show.
    observer_->PassEnded(relay::PassReport{pairs, none, 0, &failure, 2});
    observer_->PassEnded(relay::PassReport{pairs, none, 0, &failure, 2});
    // The third pass has no failure. It clears the one seen on the first two passes, so the
    // cleared text counts 2.
    observer_->PassEnded(relay::PassReport{pairs, none, 0, nullptr, 0});
  };
  Send({ControlKind::Stop});
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(probe_.events,
              ElementsAre("connect KorvelHOLService", "StartPending", "create", "ready", "Running",
                          "StopPending", "terminate", "wait", "release", "Stopped(0)"));
  // One activity line per PassEnded: three passes, three lines.
  ASSERT_EQ(probe_.activity.size(), 3u);
  EXPECT_THAT(probe_.activity[0], ::testing::StartsWith("2 directory pairs, 0 children running, "
                                                        "0 requests queued; last error "));
  // The third line, written after the failure cleared, still ends with the last error and its UTC
  // time.
  EXPECT_THAT(probe_.activity[2], ::testing::EndsWith(" UTC: " + failure));
  // The failure once, then its count when it cleared; start and stop only when asked for.
  EXPECT_THAT(events_.entries, ElementsAre(Entry{"error", "KorvelHOLService", failure},
                                           Entry{"information", "KorvelHOLService",
                                                 ClearedFailureText(2, failure)}));
  EXPECT_EQ(events_.fields[0].errorCode, 2);
}

TEST_F(ServiceRunTest, WithLogRequestsStartStopAndHandOversAreInformationEntries) {
  // logRequests turns start, stop and handovers into information entries; without it they are
  // silent.
  relay::WorkerSettings settings;
  settings.logRequests = true;
  relay::DirectoryPair pair;
  pair.linkDir = "/l/";
  pair.responseDir = "/r/";
  probe_.onWorkerCreated = [&] {
    observer_->Started(settings, {pair});
    observer_->Handover(relay::RequestHandover{"queued /l/x.hlq", pair, "x.hlq"});
    observer_->Stopped();
  };
  Send({ControlKind::Stop});
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(events_.entries,
              ElementsAre(Entry{"information", "KorvelHOLService", StartedText(1)},
                          Entry{"information", "KorvelHOLService", "queued /l/x.hlq"},
                          Entry{"information", "KorvelHOLService", std::string(kStoppedText)}));
  // The start entry carries empty fields. The handover entry carries its file name, the pair's
  // link and response directories, and code 0.
  EXPECT_EQ(events_.fields[0], FakeEventLog::Fields{});
  EXPECT_EQ(events_.fields[1], (FakeEventLog::Fields{"x.hlq", "/l/", "/r/", 0}));
}

TEST_F(ServiceRunTest, HandOversAreNotLoggedUnlessAskedFor) {
  relay::DirectoryPair pair;
  probe_.onWorkerCreated = [&] {
    // Default settings leave logRequests off, so neither the handover nor the start and stop below
    // is logged.
    observer_->Started(relay::WorkerSettings{}, {pair});
    observer_->Handover(relay::RequestHandover{"queued /l/x.hlq", pair, "x.hlq"});
    observer_->Stopped();
  };
  Send({ControlKind::Stop});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(events_.entries.empty());
}

TEST_F(ServiceRunTest, AReloadRequestIsLoggedAndIgnored) {
  // Reload changes no status: no pending or running events sit between "Running" and the stop.
  Send({ControlKind::Reload, ControlKind::Stop});
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(probe_.events,
              ElementsAre("connect KorvelHOLService", "StartPending", "create", "Running",
                          "StopPending", "terminate", "wait", "release", "Stopped(0)"));
  EXPECT_THAT(events_.entries, ElementsAre(Entry{"information", "KorvelHOLService",
                                                 std::string(kReloadIgnoredText)}));
}

TEST_F(ServiceRunTest, HelpAndVersionPrintToTheOutputAndStartNothing) {
  std::ostringstream out;
  // The sixth field is where help and version text is written.
  const ProgramSetting setting{
      host_,
      events_,
      files_,
      testing::NativePath("/opt/korvel/korvelholsvc"),
      [this](relay::WorkerObserver&, const relay::ServiceHome&) {
        return testing::FakeWorkerFactory(probe_)();
      },
      &out};
  EXPECT_EQ(RunProgram({"/?"}, setting), 0);
  EXPECT_EQ(out.str(), ProgramUsage());
  // Cleared so the next check sees only the version line.
  out.str("");
  // --version takes precedence over /INSTALL, and neither run touches the host, the probe or the
  // event log.
  EXPECT_EQ(RunProgram({"--version", "/INSTALL"}, setting), 0);
  EXPECT_EQ(out.str(), "korvelholsvc " + std::string(kVersion) + "\n");
  EXPECT_NE(std::string(kVersion), "");
  EXPECT_TRUE(probe_.events.empty());
  EXPECT_TRUE(host_.installed.empty());
  EXPECT_TRUE(host_.information.empty());
  EXPECT_TRUE(events_.entries.empty());
}

TEST(ControlFailureTextTest, NamesTheRequestOrItsCustomCode) {
  // A kind's own code is ignored: Stop and Reload both use 1 and get different words. Only Custom
  // shows its code, and with "in" rather than "on".
  const std::vector<std::pair<platform::ControlRequest, std::string>> cases = {
      {{ControlKind::Stop, 1}, "Service failed on stop: boom"},
      {{ControlKind::Pause, 2}, "Service failed on pause: boom"},
      {{ControlKind::Continue, 3}, "Service failed on continue: boom"},
      {{ControlKind::Interrogate, 4}, "Service failed on interrogate: boom"},
      {{ControlKind::Shutdown, 5}, "Service failed on shutdown: boom"},
      {{ControlKind::Reload, 1}, "Service failed on reload: boom"},
      {{ControlKind::Custom, 200}, "Service failed in custom message(200): boom"},
  };
  for (const auto& [request, text] : cases) EXPECT_EQ(ControlFailureText(request, "boom"), text);
}

}  // namespace
}  // namespace korvel::service
