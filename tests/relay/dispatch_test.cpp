/*
 * Tests DispatchRequests, which takes queued .hlq requests from one pair's link directory, renames
 * each to .hlt and handles it. A request either starts the child program, with the request path,
 * the response directory and "/k", and gets a row in the worker's running table, or it is answered
 * in process without a row. Tests configure the service with Started, queue requests with Queue
 * and run a pass with Dispatch. They then inspect the fake process launches, the fake clock's
 * pauses, the fault layer's call counts and the response directory. How many requests one pass
 * takes comes from FILESPERCYCLE, counted against the rows of every pair.
 */
#include "relay/dispatch.h"

#include <algorithm>

#include "relay_fixture.h"
#include "support/file_access.h"
#include "util/paths.h"

namespace korvel::relay {
namespace {

class DispatchTest : public RelayTest {
 protected:
  void Dispatch(std::size_t pair = 0) { DispatchRequests(Context(), pair); }

  // These rows name pid 1 and are marked as started; they only take up capacity.
  void FillTable(std::size_t rows) {
    for (std::size_t i = 0; i < rows; ++i) {
      worker_->running().push_back({"busy" + std::to_string(i) + ".hlt", 1, true, 0, 0});
    }
  }
};

TEST_F(DispatchTest, AValidRequestStartsTheChildWithItsArgumentsAndGetsARow) {
  Started();
  // The launch returns 4294967295, the largest 32-bit id, which must reach the row unchanged.
  clock_.Set(4000000000u);
  Queue("my req", ValidRequest());
  processes_.ScriptLaunch(4294967295u);
  Dispatch();
  ASSERT_EQ(processes_.launches().size(), 1u);
  const auto& launch = processes_.launches()[0];
  EXPECT_EQ(launch.program, dir_ / "tarnex.exe");
  EXPECT_EQ(launch.arguments,
            (std::vector<std::string>{dir_ / "link/my req.hlt", dir_ / "response/", "/k"}));
  ASSERT_EQ(worker_->running().size(), 1u);
  const RunningRequest& row = worker_->running()[0];
  EXPECT_EQ(row.runningFile, "my req.hlt");
  EXPECT_EQ(row.runningPid, 4294967295u);
  EXPECT_EQ(row.runningTick, 4000000100u);  // after the pause of the scan
  EXPECT_TRUE(row.started);
  EXPECT_TRUE(dir_.Exists("link/my req.hlt"));
  EXPECT_FALSE(dir_.Exists("link/my req.hlq"));
}

TEST_F(DispatchTest, CapacityCountsTheRowsOfAllPairs) {
  struct Case {
    std::string filesPerCycle;
    std::size_t rows;
    std::size_t queued;
    std::size_t taken;
  };
  // With limit 32, 31 rows leave room for one of three requests and 32 rows leave none. A limit of
  // -1 takes all 40, a limit of 0 takes none, and a limit of 2 with an empty table takes 2.
  const Case cases[] = {
      {"32", 31, 3, 1}, {"32", 32, 3, 0}, {"-1", 0, 40, 40}, {"0", 0, 3, 0}, {"2", 0, 5, 2}};
  for (const auto& c : cases) {
    // Each case rebuilds the link directory and starts again with its own settings, so requests
    // from the previous case are not left behind.
    testing::RemoveTree(dir_ / "link");
    dir_.MakeDir("link");
    Started("FILESPERCYCLE=" + c.filesPerCycle + "\n");
    FillTable(c.rows);
    for (std::size_t i = 0; i < c.queued; ++i) Queue("q" + std::to_string(i), ValidRequest());
    // The fakes keep their counts across cases, so each case compares against counts taken just
    // before its own pass.
    const std::size_t launchesBefore = processes_.launches().size();
    const int fullListingsBefore = faults_.Calls(testing::FsCall::Scan);
    Dispatch();
    EXPECT_EQ(processes_.launches().size() - launchesBefore, c.taken) << c.filesPerCycle;
    if (c.taken == 0) {
      EXPECT_TRUE(clock_.pauses().empty()) << "scanned without room";
    }
    // With a limit, the link directory is read only as far as the requests it may take.
    if (c.filesPerCycle != "-1") {
      EXPECT_EQ(faults_.Calls(testing::FsCall::Scan), fullListingsBefore) << c.filesPerCycle;
    }
  }
}

TEST_F(DispatchTest, TheLastCollectedRequestIsHandledFirst) {
  Started();
  for (const char* name : {"a", "b", "c"}) Queue(name, ValidRequest());
  std::vector<std::string> scanOrder;
  // Records the order in which the same scan the dispatcher uses returns the queued files, under
  // their taken names.
  for (const auto& e : files_.Scan(dir_ / "link/", "*.hlq", platform::ScanFilter::PlainFiles).value()) {
    scanOrder.push_back(util::ChangeFileExt(e.name, ".hlt"));
  }
  Dispatch();
  std::vector<std::string> rows;
  for (const auto& row : worker_->running()) rows.push_back(row.runningFile);
  // The rows appear in the reverse of the scan order.
  std::reverse(scanOrder.begin(), scanOrder.end());
  EXPECT_EQ(rows, scanOrder);
  // One 100 ms pause for each request taken.
  EXPECT_EQ(clock_.pauses(), (std::vector<std::int32_t>{100, 100, 100}));
}

TEST_F(DispatchTest, InProcessAnswersArePublishedAtOnceWithoutARow) {
  Started();
  // Keys from another seed make this request's check fail against the fixture's keys_.
  checks::SeededRandom other(9);
  const auto otherKeys = checks::GenerateKeyLines(other, 4);
  Queue("forged", checks::BuildCheckedRequest(otherKeys, "REQUEST", "f", "X\r\n", other));
  // A key replacement built with the fixture's own keys is accepted and answered "OK".
  Queue("rekey", checks::BuildKeyReplacementRequest(keys_, "rekey"));
  Queue("log", checks::BuildLogRequest("log"));
  // An empty value is answered exactly as a variable that is not set.
  ASSERT_TRUE(environment_.Set("HICOL_LIB_PATH", "").ok());
  Dispatch();
  EXPECT_TRUE(worker_->running().empty());
  EXPECT_TRUE(processes_.launches().empty());
  EXPECT_EQ(dir_.Read("response/forged.resp"), "ERROR\r\nFailed security check\r\n");
  EXPECT_EQ(dir_.Read("response/rekey.resp"), "OK");
  EXPECT_EQ(dir_.Read("response/log.resp"), "ERROR\r\nHICOL_LIB_PATH environment variable not set");
  // Answers given in process still consume the taken .hlt and get a marker, just like a child's
  // answer.
  for (const char* name : {"forged", "rekey", "log"}) {
    EXPECT_FALSE(dir_.Exists(std::string("link/") + name + ".hlt")) << name;
    EXPECT_TRUE(dir_.Exists(std::string("response/control/") + name + ".resp")) << name;
  }
}

// A request for the child is sealed before the child starts, as what was checked. One whose
// seal fails never reaches a child: it is answered as a request that cannot be read.
TEST_F(DispatchTest, ARequestIsSealedBeforeItsChildStartsOrAnsweredWhenItCannotBe) {
  Started();
  const std::string request = ValidRequest();
  Queue("sealed", request);
  int sealsAtLaunch = -1;
  // Records the number of seal calls at the moment of launch; a count of 1 proves the seal came
  // first.
  processes_.OnLaunch([&](const testing::FakeProcessControl::LaunchCall&) {
    sealsAtLaunch = faults_.Calls(testing::FsCall::Seal);
  });
  Dispatch();
  ASSERT_EQ(processes_.launches().size(), 1u);
  EXPECT_EQ(sealsAtLaunch, 1);
  EXPECT_EQ(dir_.Read("link/sealed.hlt"), request);

  // Makes the next seal fail with an I/O error.
  faults_.Inject(testing::FsCall::Seal,
                 testing::Fault{platform::OsErrorKind::IoError, 1, false, ""});
  Queue("unsealed", ValidRequest());
  Dispatch();
  EXPECT_EQ(processes_.launches().size(), 1u);
  // The comparison only requires the answer to start with this prefix; an operating-system message
  // follows it.
  EXPECT_EQ(dir_.Read("response/unsealed.resp")
                .rfind("ERROR\r\nCannot open file \"" + dir_ / "link/unsealed.hlt" + "\". ", 0),
            0u)
      << dir_.Read("response/unsealed.resp");
  // The failed request's .hlt is gone and its marker exists, so it is answered like any other
  // in-process answer.
  EXPECT_FALSE(dir_.Exists("link/unsealed.hlt"));
  EXPECT_TRUE(dir_.Exists("response/control/unsealed.resp"));
}

// Whatever an earlier request of the name left (raw, staged or published answer, marker) goes
// before the request is taken: from then on an answer under the name is this request's own.
TEST_F(DispatchTest, AnEarlierAnswerOfTheNameGoesBeforeTheRequestIsTaken) {
  Started();
  // These cover the raw answer, the staged .rest1, the published answer and the marker.
  for (const char* leftover : {"response/again.rest", "response/again.rest1", "response/again.resp",
                               "response/control/again.resp"}) {
    dir_.Write(leftover, "OK\r\nanswer to an earlier request");
  }
  Queue("again", ValidRequest());
  Dispatch();
  EXPECT_EQ(worker_->running().size(), 1u);
  for (const char* leftover : {"response/again.rest", "response/again.rest1", "response/again.resp",
                               "response/control/again.resp"}) {
    EXPECT_FALSE(dir_.Exists(leftover)) << leftover;
  }
}

// While the earlier answer is being read, the request stays queued; what can never be removed
// (a directory at the marker's name) is also reported, once.
TEST_F(DispatchTest, ARequestWaitsWhileTheEarlierAnswerOfItsNameCannotGo) {
  Started();
  // While read.resp is held open by a reader it cannot be deleted. A directory at blocked.resp's
  // marker name can never be removed.
  dir_.Write("response/read.resp", "OK\r\nbeing read");
  Queue("read", ValidRequest());
  dir_.MakeDir("response/control/blocked.resp");
  Queue("blocked", ValidRequest());
  {
    HeldFile reader(dir_ / "response/read.resp", kHeldByReader);
    // Across two passes with both requests waiting, exactly one trace mentions waiting, and the
    // error file names blocked.resp.
    Dispatch();
    Dispatch();
    EXPECT_TRUE(processes_.launches().empty());
    EXPECT_EQ(dir_.Read("response/read.resp"), "OK\r\nbeing read");
  }
  EXPECT_EQ(
      std::count_if(observer_.traces.begin(), observer_.traces.end(),
                    [](const std::string& t) { return t.find("waits") != std::string::npos; }),
      1);
  EXPECT_NE(ErrorFile().find("blocked.resp"), std::string::npos) << ErrorFile();
  // Once the reader lets go, read is taken, while blocked stays queued as .hlq.
  Dispatch();
  ASSERT_EQ(processes_.launches().size(), 1u);
  EXPECT_TRUE(dir_.Exists("link/read.hlt"));
  EXPECT_TRUE(dir_.Exists("link/blocked.hlq"));
}

TEST_F(DispatchTest, AFailedStartGetsARowThatNamesNoProcess) {
  Started();
  Queue("nochild", ValidRequest());
  // The next launch fails. The row is still created with started false, which the completion tests
  // show is later answered with Internal Error.
  processes_.ScriptLaunch(std::nullopt);
  Dispatch();
  ASSERT_EQ(worker_->running().size(), 1u);
  EXPECT_FALSE(worker_->running()[0].started);
}

TEST_F(DispatchTest, ARequestThatCannotBeTakenStaysQueuedUntilItCanBe) {
  Started();
  Queue("locked", ValidRequest());
  {
    // Someone still writes it: it cannot be taken, and nothing else happens to it.
    HeldFile writer(dir_ / "link/locked.hlq", kHeldByWriter);
    Dispatch();
  }
  EXPECT_TRUE(dir_.Exists("link/locked.hlq"));
  EXPECT_FALSE(dir_.Exists("link/locked.hlt"));
  EXPECT_TRUE(processes_.launches().empty());
  // Nothing was marked about the earlier attempt, so the next pass simply takes the request.
  Dispatch();
  EXPECT_EQ(processes_.launches().size(), 1u);
  EXPECT_TRUE(dir_.Exists("link/locked.hlt"));
}

TEST_F(DispatchTest, ANameReusedWhileAnEarlierTakenRequestStandsWaitsForIt) {
  Started();
  // A .hlt already stands under this name, so the queued request is not taken and the earlier file
  // keeps its content.
  dir_.Write("link/again.hlt", "the earlier request, still owed its answer");
  Queue("again", ValidRequest());
  Dispatch();
  // Taking it now would hand the earlier request's file to a second child.
  EXPECT_TRUE(processes_.launches().empty());
  EXPECT_EQ(dir_.Read("link/again.hlt"), "the earlier request, still owed its answer");
  EXPECT_TRUE(dir_.Exists("link/again.hlq"));
}

TEST_F(DispatchTest, ARequestWhoseResponseNamesCannotExistIsSetAsideAndReportedOnce) {
  Started();
  const std::string name(250, 'n');  // + ".rest1" passes 255 bytes
  Queue(name, ValidRequest());
  Queue("fine", ValidRequest());
  // Two passes: the request that cannot be served stays as .hlq, while the other is served and the
  // set-aside is traced only once.
  Dispatch();
  Dispatch();
  EXPECT_EQ(processes_.launches().size(), 1u);  // the other request is served
  EXPECT_TRUE(dir_.Exists("link/" + name + ".hlq"));
  EXPECT_NE(ErrorFile().find("set aside"), std::string::npos) << ErrorFile();
  EXPECT_EQ(std::count_if(observer_.traces.begin(), observer_.traces.end(),
                          [](const std::string& t) { return t.find("set aside") != std::string::npos; }),
            1);
}

}  // namespace
}  // namespace korvel::relay
