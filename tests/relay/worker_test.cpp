/*
 * Tests of the relay worker, run against the RelayTest fixture's fakes: a clock that records every
 * pause, a process control, a scratch directory and an observer. Each test writes settings and
 * dropped request files, then runs passes directly with RunPass or runs a whole Execute. In an
 * Execute, a pause callback calls Terminate at a chosen interval. Afterwards the test checks the
 * files left, the pause sequence, the killed process ids and the observer's events. Each pair
 * contributes a 500 ms interval followed by three 100 ms step pauses, and the tests count passes
 * and pairs by those 500 ms pauses.
 */
#include "relay/worker.h"

#include <map>

#include "relay_fixture.h"
#include "support/system_texts.h"

namespace korvel::relay {
namespace {

using Pauses = std::vector<std::int32_t>;

// Three pairs (the default one plus B and C) give twelve pauses: 500, 100, 100, 100 for each pair,
// in pair order; pair C has no RESPONSEDIR of its own and still runs all four steps.
TEST_F(RelayTest, APassRunsTheFourStepsOfEachPairWithTheirPauses) {
  Worker& worker = Started("LINKFILEDIR.B=@/l2\nRESPONSEDIR.B=@/r2\nLINKFILEDIR.C=@/l3\n");
  ASSERT_EQ(worker.pairs().size(), 3u);
  worker.RunPass();
  EXPECT_EQ(clock_.pauses(), (Pauses{500, 100, 100, 100, 500, 100, 100, 100, 500, 100, 100, 100}));
}

TEST_F(RelayTest, OnePassCarriesARequestFromDropToPublication) {
  // The child answers as soon as it is started, so intake, dispatch and completion must run
  // in that order for the answer to be published within the pass.
  processes_.OnLaunch([&](const testing::FakeProcessControl::LaunchCall&) {
    dir_.Write("response/req.rest", "OK\r\nanswer");
  });
  dir_.MakeDir("PsiStores/999");
  Worker& worker = Started();
  dir_.MakeDir("PsiStores/998");  // a store made after start-up goes with the pass's sweep
  Drop("req", ValidRequest());
  worker.RunPass();
  EXPECT_EQ(dir_.Read("response/req.resp"), "OK\r\nanswer");
  EXPECT_TRUE(dir_.Exists("response/control/req.resp"));
  EXPECT_FALSE(dir_.Exists("link/req.hlt"));
  EXPECT_TRUE(worker.running().empty());
  // The whole PsiStores directory is gone after one pass, so both the store present at start-up
  // and the one made later were removed.
  EXPECT_FALSE(dir_.Exists("PsiStores"));
  ASSERT_EQ(processes_.launches().size(), 1u);
}

// Terminate is called in the first pair's interval, yet the pass goes on through its other two
// pairs and then Execute ends, which makes exactly three 500 ms intervals.
TEST_F(RelayTest, AStopDuringAPassTakesEffectAfterItsLastPair) {
  Settings("LINKFILEDIR.B=@/l2\nLINKFILEDIR.C=@/l3\n");
  Worker& worker = MakeWorker();
  int intervals = 0;
  clock_.OnPause([&](std::int32_t ms) {
    // Terminate is called only at the first interval, because the pre-increment reaches 1 once.
    if (ms == 500 && ++intervals == 1) worker.Terminate();
  });
  worker.Execute();
  EXPECT_EQ(intervals, 3);  // all three pairs of the pass that was running, and no further pass
  EXPECT_TRUE(observer_.startupFailures.empty());
}

// With Terminate called before Execute, no 500 ms interval appears, yet the leftover .hlt marker
// is removed, the queued .hlq file is kept and the child-named process is killed.
TEST_F(RelayTest, AStopDuringStartUpRunsNoPassButTheShutDownWork) {
  Settings();
  Worker& worker = MakeWorker();
  worker.Terminate();
  dir_.Write("link/left.hlt", "");
  dir_.Write("link/keep.hlq", "");
  processes_.AddProcess(4242, "tarnex.exe");
  worker.Execute();
  for (auto ms : clock_.pauses()) EXPECT_NE(ms, 500) << "a pass ran";
  EXPECT_FALSE(dir_.Exists("link/left.hlt"));
  EXPECT_TRUE(dir_.Exists("link/keep.hlq"));
  EXPECT_EQ(processes_.killed(), (std::vector<platform::ProcessId>{4242}));
}

// No Settings call, so the settings file is absent; of the two processes, only 77, named
// TARNEX.EXE in capitals, is killed, so the child's name is matched without regard to case.
TEST_F(RelayTest, WithoutASettingsFileStartUpFailsAfterEndingTheChildren) {
  processes_.AddProcess(77, "TARNEX.EXE");
  processes_.AddProcess(78, "other");
  Worker& worker = MakeWorker();
  worker.Execute();
  // The expected text is the quoted settings path followed by the system's own text for a missing
  // file; it must appear both in the error file and as the only start-up failure reported.
  const std::string expected =
      "Cannot open file \"" + dir_ / "korvelholsvc.inf" + "\". " + testing::MissingFileText();
  EXPECT_EQ(ErrorFile(), expected);
  EXPECT_EQ(observer_.startupFailures, (std::vector<std::string>{expected}));
  EXPECT_EQ(processes_.killed(), (std::vector<platform::ProcessId>{77}));
}

// Only .hlt markers (in either case) and exact .rest files are deleted; .hlq, .hlf, .resp and
// .rest1x are kept, so each suffix must match whole. ShutDownWork then repeats the sweep and kills
// the child.
TEST_F(RelayTest, StartAndStopDropTakenRequestsAndRawResponsesOnly) {
  for (const char* f : {"link/a.hlt", "link/B.HLT", "link/c.hlq", "link/d.hlf", "response/a.rest",
                        "response/e.resp", "response/f.rest1x"}) {
    dir_.Write(f, "x");
  }
  Started();
  for (const char* gone : {"link/a.hlt", "link/B.HLT", "response/a.rest"}) {
    EXPECT_FALSE(dir_.Exists(gone)) << gone;
  }
  for (const char* kept : {"link/c.hlq", "link/d.hlf", "response/e.resp", "response/f.rest1x"}) {
    EXPECT_TRUE(dir_.Exists(kept)) << kept;
  }
  dir_.Write("link/g.hlt", "x");
  dir_.Write("response/g.rest", "x");
  processes_.AddProcess(5, "tarnex.exe");
  worker_->ShutDownWork();
  EXPECT_EQ(processes_.killed(), (std::vector<platform::ProcessId>{5}));
  EXPECT_FALSE(dir_.Exists("link/g.hlt"));
  EXPECT_FALSE(dir_.Exists("response/g.rest"));
}

TEST_F(RelayTest, AFailureOfOneRequestIsReportedAndThePassGoesOnWithTheOthers) {
  Settings("LINKFILEDIR.B=@/l2\nRESPONSEDIR.B=@/r2\n");
  Worker& worker = MakeWorker();
  // The first pair's marker cannot be written; the second pair is served all the same.
  dir_.Write("response/control", "a file where the directory belongs");
  Drop("one", checks::BuildLogRequest("one"));
  Drop("two", checks::BuildLogRequest("two"), "l2/");
  int passes = 0;
  clock_.OnPause([&](std::int32_t ms) {
    // Terminate comes at the second 500 ms interval, which is the second pair of the first pass.
    if (ms == 500 && ++passes == 2) worker.Terminate();
  });
  worker.Execute();
  EXPECT_TRUE(dir_.Exists("r2/control/two.resp"));
  EXPECT_TRUE(dir_.Exists("response/one.resp"));
  EXPECT_NE(ErrorFile(), "");
  // The unwritten marker leaves link/one.hlt in place, although its response was published; the
  // second pair removed its own .hlt.
  EXPECT_TRUE(dir_.Exists("link/one.hlt")) << "owed its marker";
  EXPECT_FALSE(dir_.Exists("l2/two.hlt"));
}

TEST_F(RelayTest, TheObserverHearsOfStartPassesHandOversAndStop) {
  // A request that cannot be queued fails in the first pass; the pass goes on and reports it.
  Settings();
  Worker& worker = MakeWorker();
  Drop("ghost", "request");
  // The injected access-denied fault on renaming ghost.hlf makes the first pass fail to queue it;
  // r is dropped at the first interval and Terminate comes at the second.
  faults_.Inject(testing::FsCall::Rename,
                 testing::Fault{platform::OsErrorKind::AccessDenied, 1, false, "ghost.hlf"});
  processes_.OnLaunch([&](const testing::FakeProcessControl::LaunchCall&) {
    dir_.Write("response/r.rest", "OK\r\nanswer");
  });
  int intervals = 0;
  clock_.OnPause([&](std::int32_t ms) {
    if (ms != 500) return;
    if (++intervals == 1) Drop("r", ValidRequest());
    if (intervals == 2) worker.Terminate();
  });
  worker.Execute();
  const std::string link = dir_ / "link/";
  // The failed queueing is retried in the next pass, together with the request dropped since;
  // the two requests go their ways in the order the system lists them, each in its own order.
  const std::vector<std::string>& events = observer_.events;
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0], "started 1");
  EXPECT_EQ(events[1], "pass failed: Cannot queue \"" + dir_ / "link/ghost.hlf" + "\": Permission denied");
  EXPECT_EQ(events[events.size() - 2], "pass completed");
  EXPECT_EQ(events.back(), "stopped");
  for (const std::string name : {"ghost", "r"}) {
    std::vector<std::string> own;
    for (const std::string& event : events) {
      if (event.rfind("handover " + name + ".", 0) == 0) own.push_back(event);
    }
    EXPECT_EQ(own, (std::vector<std::string>{
                       "handover " + name + ".hlq of " + link, "handover " + name + ".hlt of " + link,
                       "handover " + name + ".hlt of " + link,
                       "handover " + name + ".resp of " + link}))
        << name;
  }
  // Twelve events: started, pass failed, four handovers each for ghost and r (hlq, hlt, hlt,
  // resp), pass completed and stopped.
  EXPECT_EQ(events.size(), 12u);
  ASSERT_EQ(observer_.failureCodes.size(), 2u);
  EXPECT_NE(observer_.failureCodes[0], 0) << "the system's error number of the failed rename";
  EXPECT_EQ(observer_.failureCodes[1], 0);
}

TEST_F(RelayTest, AnUnwritableErrorFileIsReportedAndTheWorkerCarriesOn) {
  // A directory at error.txt makes every write of the error file fail, so the failure caused by
  // the control file goes to the observer's unwritten list instead, and Execute still reaches its
  // second interval.
  dir_.MakeDir("error.txt");  // a directory cannot be written as a file
  Settings();
  Worker& worker = MakeWorker();
  dir_.Write("response/control", "a file where the directory belongs");
  Drop("ghost", checks::BuildLogRequest("ghost"));
  int intervals = 0;
  clock_.OnPause([&](std::int32_t ms) {
    if (ms == 500 && ++intervals == 2) worker.Terminate();
  });
  worker.Execute();
  ASSERT_FALSE(observer_.unwritten.empty());
  EXPECT_FALSE(observer_.unwritten[0].empty());
  EXPECT_EQ(intervals, 2);
}

// A .rest1 file left from before start-up is published as .resp with its control marker, and the
// staged file is removed.
TEST_F(RelayTest, AStagedResponseLeftByAnEarlierRunIsPublished) {
  dir_.Write("response/late.rest1", "OK\r\nfrom before");
  Worker& worker = Started();
  worker.RunPass();
  EXPECT_EQ(dir_.Read("response/late.resp"), "OK\r\nfrom before");
  EXPECT_TRUE(dir_.Exists("response/control/late.resp"));
  EXPECT_FALSE(dir_.Exists("response/late.rest1"));
}

TEST_F(RelayTest, EnvironmentEntriesAreAppliedBeforeTheDirectories) {
  // The entry's text before ^ names the variable and the rest is its value with the surrounding
  // blanks trimmed: " value here " becomes "value here", set both in the environment and in
  // machine_.values.
  Settings("ENV-1=KORVEL_TEST_VARIABLE^ value here \n");
  MakeWorker().LoadSettings();
  EXPECT_EQ(environment_.Get("KORVEL_TEST_VARIABLE"), "value here");
  EXPECT_EQ(machine_.values,
            (std::map<std::string, std::string>{{"KORVEL_TEST_VARIABLE", "value here"}}));
}

}  // namespace
}  // namespace korvel::relay

namespace korvel::relay {
namespace {

// The names include blanks, shell metacharacters, a leading dash, bytes that are not valid UTF-8
// and a 150-character name; ExpectRelayedInOnePass checks each one end to end in a single pass.
TEST_F(RelayTest, OddRequestNamesTravelTheWholeWayAsOneArgument) {
  // Names every system can hold; posix_relay_test.cpp adds those only POSIX file names can.
  const std::vector<std::string> names = {
      "with blanks",   "'single' & 50% ^caret", "$(rm -rf x); `y`",
      "-leading-dash", "caf\xc3\xa9 \xff\xfe",  std::string(150, 'n'),
  };
  ExpectRelayedInOnePass(names);
}

}  // namespace
}  // namespace korvel::relay
