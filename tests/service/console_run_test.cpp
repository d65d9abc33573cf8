// The program run in the foreground, against scripted console stop requests.
#include "service/console_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "service/program.h"
#include "service_fakes.h"

namespace korvel::service {
namespace {

using platform::ControlKind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs the whole program with /console, using the fake host, the fake event log and the native
// file system; the factory keeps the observer the program passes in before building a fake worker.
class ConsoleRunTest : public ::testing::Test {
 protected:
  int Run() {
    const ProgramSetting setting{
        host_, events_, files_, "/opt/korvel/korvelholsvc",
        [this](relay::WorkerObserver& observer, const relay::ServiceHome&) {
          // The observer is stored before the fake factory runs probe_.onWorkerCreated, so that
          // hook can already call into the observer.
          observer_ = &observer;
          return testing::FakeWorkerFactory(probe_)();
        }};
    return RunProgram({"/console"}, setting);
  }

  testing::ServiceProbe probe_;
  testing::FakeServiceHost host_{probe_};
  platform::FileSystem& files_ = platform::NativePlatform().files;
  testing::FakeEventLog events_;
  relay::WorkerObserver* observer_ = nullptr;
};

TEST_F(ConsoleRunTest, RunsTheWorkerUntilAStopAndShowsItsTraceLines) {
  probe_.onWorkerCreated = [this] {
    observer_->Trace("L/a.hlf -> L/a.hlq");
    observer_->ErrorFileUnwritable("Cannot open file", "Read-only file system");
  };
  // The single scripted Stop is the only control request; it ends the console run.
  probe_.controls.push_back({ControlKind::Stop, 2});
  EXPECT_EQ(Run(), 0);
  // The stop signals are caught before the worker exists, so no thread of it takes them.
  EXPECT_THAT(probe_.events,
              ElementsAre("catch console stop", "create", "terminate", "wait", "release"));
  // Five lines: the worker's trace and the unwritable-error text (both sent during creation), then
  // the started line, Stopping and Stopped; nothing reaches the event log in console mode.
  ASSERT_EQ(host_.consoleLines.size(), 5u);
  EXPECT_EQ(host_.consoleLines[0], "L/a.hlf -> L/a.hlq");
  EXPECT_THAT(host_.consoleLines[1], HasSubstr("Read-only file system"));
  EXPECT_THAT(host_.consoleLines[2], HasSubstr("started"));
  EXPECT_EQ(host_.consoleLines[3], "Stopping");
  EXPECT_EQ(host_.consoleLines[4], "Stopped");
  EXPECT_TRUE(events_.entries.empty());
}

TEST_F(ConsoleRunTest, AFailedWorkerStartUpEndsTheRunWithAFailureAfterTheWorkerEnded) {
  // A start-up failure makes the program post a control request to its own channel; FakeChannel
  // queues it, and the next read ends the run with exit code 1.
  probe_.onWorkerCreated = [this] { observer_->StartupFailed("Cannot open file \"x.inf\""); };
  EXPECT_EQ(Run(), 1);
  EXPECT_THAT(probe_.events, ElementsAre("catch console stop", "create", "posted", "terminate",
                                         "wait", "release"));
  EXPECT_THAT(host_.consoleLines,
              ::testing::Contains("Service failed on start: Cannot open file \"x.inf\""));
}

}  // namespace
}  // namespace korvel::service
