/*
 * Tests CheckRunningRequests, which walks the worker's table of running requests for one directory
 * pair and finishes each row whose child answered, ended or overran its time limit. Each test
 * calls Started, adds rows with Running and then calls Check. Running registers a fake process,
 * writes the taken .hlt request and appends a row. The assertions then read the response
 * directory, the row table and the fake process control's kills and releases. A child's answer
 * appears as a .rest file and is published as .resp with a marker under response/control; the
 * taken .hlt goes only once that marker exists.
 */
#include "relay/completion.h"

#include "relay_fixture.h"
#include "util/error.h"

namespace korvel::relay {
namespace {

class CompletionTest : public RelayTest {
 protected:
  // A running child for request name, started at tick launch, in pair pair.
  platform::ProcessId Running(const std::string& name, std::uint32_t launch = 0,
                              std::size_t pair = 0) {
    // Ids count up from 500, one per call, so the fifth Running call in a test gets 504; the
    // kill-order test depends on this.
    const platform::ProcessId pid = nextPid_++;
    processes_.AddProcess(pid, "tarnex.exe");
    // Pair 0 uses link/ and every other pair uses link2/, which is the second pair configured in
    // RowsAreFinishedOnlyWithTheirOwnPair.
    const std::string link = pair == 0 ? "link/" : "link2/";
    dir_.Write(link + name + ".hlt", "request");
    // The row is marked as started, with the given launch tick and pair index.
    worker_->running().push_back({name + ".hlt", pid, true, launch, pair});
    return pid;
  }

  void Check(std::size_t pair = 0) { CheckRunningRequests(Context(), pair); }

  // Lists the rows' file names in table order, so tests can check which rows remain and in what
  // order.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (const auto& row : worker_->running()) rows.push_back(row.runningFile);
    return rows;
  }

  platform::ProcessId nextPid_ = 500;
};

// A finished row loses its table entry, its child is killed and the fake records the process as
// released.
TEST_F(CompletionTest, AnAnsweredRequestIsPublishedAndItsChildEnded) {
  Started();
  const platform::ProcessId pid = Running("done");
  dir_.Write("response/done.rest", "OK\r\nthe answer");
  Check();
  EXPECT_EQ(dir_.Read("response/done.resp"), "OK\r\nthe answer");
  EXPECT_TRUE(dir_.Exists("response/control/done.resp"));
  EXPECT_FALSE(dir_.Exists("link/done.hlt"));
  EXPECT_TRUE(worker_->running().empty());
  EXPECT_EQ(processes_.killed(), (std::vector<platform::ProcessId>{pid}));
  EXPECT_TRUE(processes_.WasReleased(pid));
}

TEST_F(CompletionTest, AChildThatEndedWithoutAnAnswerGetsTheInternalError) {
  Started();
  const platform::ProcessId pid = Running("died");
  // The child exits without writing any .rest, so completion writes the internal-error answer
  // itself.
  processes_.MarkEnded(pid);
  Check();
  EXPECT_EQ(dir_.Read("response/died.resp"), "ERROR\r\nInternal Error\r\n");
  EXPECT_TRUE(worker_->running().empty());
}

TEST_F(CompletionTest, TheTimeLimitHoldsAcrossTheWrapOfTheTickCount) {
  struct Case {
    std::uint32_t launch;
    std::uint32_t now;
    bool timedOut;
  };
  // The default limit is 300000 ms, and an elapsed time equal to the limit is not a timeout. The
  // last pair only holds if elapsed time wraps modulo 2^32: (4294967296 - 4294967000) + 299704 =
  // 300000.
  const Case cases[] = {
      {1000, 301000, false},              // exactly the limit
      {1000, 301001, true},               // one millisecond more
      {3000000000u, 3000300000u, false},  // a launch tick above 2^31
      {3000000000u, 3000300001u, true},
      {4294967000u, 299704u, false},  // started just before the wrap
      {4294967000u, 299705u, true},
  };
  Started();
  for (const auto& c : cases) {
    // Only the row added in this round is checked; the fixed name means each timeout overwrites
    // the same slow.resp.
    worker_->running().clear();
    const platform::ProcessId pid = Running("slow", c.launch);
    clock_.Set(c.now);
    Check();
    EXPECT_EQ(worker_->running().empty(), c.timedOut) << c.launch << " -> " << c.now;
    if (c.timedOut) {
      EXPECT_EQ(dir_.Read("response/slow.resp"), "ERROR\r\nTime Out\r\n");
      EXPECT_EQ(processes_.StateOf(pid), testing::FakeProcessControl::State::Killed);
    }
  }
}

TEST_F(CompletionTest, ConfiguredTimeLimit) {
  // CHILDTIMEOUT replaces the 300000 ms default, so 2001 ms after launch tick 0 is already over.
  Started("CHILDTIMEOUT=2000\n");
  Running("short", 0);
  clock_.Set(2001);
  Check();
  EXPECT_EQ(dir_.Read("response/short.resp"), "ERROR\r\nTime Out\r\n");
}

// Rows a to e get pids 500 to 504, and b, d and e answer.
TEST_F(CompletionTest, RowsAreVisitedLastFirstAndTheRestKeepTheirOrder) {
  Started();
  for (const char* name : {"a", "b", "c", "d", "e"}) Running(name);
  for (const char* name : {"b", "d", "e"})
    dir_.Write(std::string("response/") + name + ".rest", "OK");
  Check();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a.hlt", "c.hlt"}));
  const auto& calls = processes_.calls();
  std::vector<platform::ProcessId> killOrder;
  for (const auto& call : calls) {
    if (call.kind == testing::FakeProcessControl::Call::Kind::Kill) killOrder.push_back(call.id);
  }
  // Kills in the order 504, 503, 501 show the table is walked from its end, while a and c keep
  // their relative order.
  EXPECT_EQ(killOrder, (std::vector<platform::ProcessId>{504, 503, 501}));
}

TEST_F(CompletionTest, AnAnswerStillBeingWrittenWaitsForTheNextPass) {
  Started();
  const platform::ProcessId pid = Running("busy");
  dir_.Write("response/busy.rest", "OK\r\nhalf");
  {
    // While the .rest is held open as if the child were still writing it, the check leaves the
    // row, the process and the taken request alone.
    HeldFile writer(dir_ / "response/busy.rest", kHeldByWriter);
    Check();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"busy.hlt"}));
    EXPECT_TRUE(processes_.killed().empty());
    EXPECT_TRUE(dir_.Exists("link/busy.hlt"));
  }
  EXPECT_EQ(processes_.StateOf(pid), testing::FakeProcessControl::State::Running);
  Check();
  EXPECT_EQ(dir_.Read("response/busy.resp"), "OK\r\nhalf");
}

TEST_F(CompletionTest, AFailedStartIsAnsweredWithoutEndingAnyProcess) {
  Started();
  // This row was never started and names pid 0. The fake registers a process 0, so a kill or
  // release of it would show up in the records checked below.
  worker_->running().push_back({"never.hlt", 0, false, 0, 0});
  processes_.AddProcess(0, "System Idle");
  Check();
  EXPECT_EQ(dir_.Read("response/never.resp"), "ERROR\r\nInternal Error\r\n");
  EXPECT_TRUE(processes_.killed().empty());
  EXPECT_TRUE(processes_.released().empty());
}

TEST_F(CompletionTest, RowsAreFinishedOnlyWithTheirOwnPair) {
  dir_.MakeDir("link2");
  dir_.MakeDir("response2");
  // Configures a second pair whose link and response directories are link2 and response2.
  Started("LINKFILEDIR.B=@/link2\nRESPONSEDIR.B=@/response2\n");
  Running("same", 0, 1);
  // This answer sits in pair 0's response directory under the same name, and it must not finish
  // pair 1's row.
  dir_.Write("response/same.rest", "OK\r\nanswer of pair 1's own request");
  Check(0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"same.hlt"}));
  dir_.Write("response2/same.rest", "OK\r\npair 2");
  Check(1);
  EXPECT_TRUE(worker_->running().empty());
  EXPECT_EQ(dir_.Read("response2/same.resp"), "OK\r\npair 2");
  EXPECT_FALSE(dir_.Exists("link2/same.hlt"));
  // Finishing pair 1 leaves pair 0's same-named .rest untouched.
  EXPECT_TRUE(dir_.Exists("response/same.rest"));
}

TEST_F(CompletionTest, AResponseWhoseMarkerFailedIsNeverReplacedAndKeepsItsTakenRequest) {
  Started();
  const platform::ProcessId pid = Running("marked");
  dir_.Write("link/marked.hlt", "request");
  // A plain file at response/control makes creating the marker directory impossible.
  dir_.Write("response/control", "a file where the directory belongs");
  dir_.Write("response/marked.rest", "OK\r\nreal answer");
  // The failure stays with the request: reported, and the child's slot is free at once.
  EXPECT_NO_THROW(Check());
  EXPECT_TRUE(worker_->running().empty());
  EXPECT_EQ(processes_.StateOf(pid), testing::FakeProcessControl::State::Killed);
  EXPECT_NE(ErrorFile(), "");
  EXPECT_NO_THROW(Check());  // the marker still cannot be written
  EXPECT_EQ(dir_.Read("response/marked.resp"), "OK\r\nreal answer");
  // Until the marker is in place, the taken request tells a restart that it is owed.
  EXPECT_TRUE(dir_.Exists("link/marked.hlt"));
  // With the obstacle gone, the next check writes the marker and only then deletes the taken
  // request.
  std::filesystem::remove(dir_ / "response/control");
  Check();
  EXPECT_TRUE(dir_.Exists("response/control/marked.resp"));
  EXPECT_EQ(dir_.Read("response/marked.resp"), "OK\r\nreal answer");
  EXPECT_FALSE(dir_.Exists("link/marked.hlt"));
}

}  // namespace
}  // namespace korvel::relay
