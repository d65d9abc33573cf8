// The worker with WAKEONCHANGE: its pauses end on the fake notifier's news, in fake time.
#include <algorithm>

#include "relay_fixture.h"

namespace korvel::relay {
namespace {

using Pauses = std::vector<std::int32_t>;

class WakeOnChangeTest : public RelayTest {
 protected:
  // At tick `at`, within a pause of the worker, the client drops a request and the system
  // reports the change.
  void DropAt(std::uint32_t at, const std::string& name, const std::string& text) {
    watch_.ChangeAt(at);
    clock_.OnPause([this, at, name, text](std::int32_t) {
      if (clock_.TickCount() == at && !dir_.Exists("link/" + name + ".hlf")) Drop(name, text);
    });
  }
  // The same for a child's answer.
  void AnswerAt(std::uint32_t at, const std::string& name, const std::string& text) {
    watch_.ChangeAt(at);
    clock_.OnPause([this, at, name, text](std::int32_t) {
      if (clock_.TickCount() == at) dir_.Write("response/" + name + ".rest", text);
    });
  }
  std::uint32_t PassTime(Worker& worker) {
    const std::uint32_t start = clock_.TickCount();
    worker.RunPass();
    return clock_.TickCount() - start;
  }
  // Started with settings that watch, and past the first pass, which runs without pausing.
  Worker& StartedWatching(const std::string& settings) {
    Worker& worker = Started(settings);
    EXPECT_EQ(PassTime(worker), 0u);
    return worker;
  }
};

TEST_F(WakeOnChangeTest, OffByDefaultNothingIsWatched) {
  Worker& worker = Started();
  worker.RunPass();
  EXPECT_TRUE(watch_.adds().empty());
  EXPECT_EQ(clock_.pauses(), (Pauses{500, 100, 100, 100}));
}

// The watches exist before the first scan that they guard: here the start-up's scan of the
// link directory for leftovers, whose pause already waits for notifications.
TEST_F(WakeOnChangeTest, LinkLinkControlAndResponseDirectoriesAreWatchedBeforeTheirScans) {
  dir_.Write("link/left.hlt", "");
  Settings("WAKEONCHANGE=Y\nSCANPAUSE=7\n");
  std::vector<std::size_t> watchedAtScanPauses;
  clock_.OnPause([&](std::int32_t ms) {
    if (ms == 7) watchedAtScanPauses.push_back(watch_.watched().size());
  });
  MakeWorker().LoadSettings();
  const std::string root = dir_.path();
  auto expected =
      std::vector<std::string>{dir_ / "link/", dir_ / "link/control/", dir_ / "response/"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(watch_.watched(), expected);
  // The recovery lists the taken requests twice (before and after the children end): every
  // scan runs with all three watches in place.
  EXPECT_EQ(watchedAtScanPauses, (std::vector<std::size_t>{3, 3}));
  EXPECT_FALSE(dir_.Exists("link/left.hlt"));
}

// A request dropped while the worker waits after intake is answered in process with no more
// time passing: the wait ends with the notification, and the rest of that pass and the
// whole next pass run without pauses, in their usual order. The pass after that waits again.
TEST_F(WakeOnChangeTest, ARequestDroppedDuringAPauseIsAnsweredWithoutFurtherWaiting) {
  Worker& worker = StartedWatching("WAKEONCHANGE=Y\n");
  const std::uint32_t at = clock_.TickCount() + 321;
  DropAt(at, "bad", "not a request\r\n");
  worker.RunPass();
  EXPECT_EQ(clock_.TickCount(), at);
  EXPECT_TRUE(dir_.Exists("link/bad.hlf"));  // intake had run before the drop
  worker.RunPass();
  EXPECT_EQ(clock_.TickCount(), at);
  EXPECT_TRUE(dir_.Exists("response/bad.resp"));
  EXPECT_TRUE(dir_.Exists("response/control/bad.resp"));
  EXPECT_EQ(dir_.Read("response/bad.resp").rfind("ERROR\r\n", 0), 0u);
  EXPECT_EQ(PassTime(worker), 800u);
}

// Requests that waited for the start were never notified: the first pass serves them without
// any pause, not one scan pause per waiting marker. (In a real run the changes that pass makes
// are notified in turn and keep a longer queue moving.) The pass after it is paced again.
TEST_F(WakeOnChangeTest, RequestsQueuedBeforeTheStartAreServedWithoutWaiting) {
  const std::vector<std::string> names{"a", "b", "c", "d", "e"};
  for (const std::string& name : names) Drop(name, "not a request\r\n");
  Worker& worker = Started("WAKEONCHANGE=Y\nSCANPAUSE=7\n");
  EXPECT_EQ(PassTime(worker), 0u);
  for (const std::string& name : names) EXPECT_TRUE(dir_.Exists("response/" + name + ".resp"));
  EXPECT_EQ(PassTime(worker), 800u);
}

TEST_F(WakeOnChangeTest, AChildsAnswerIsPublishedWhenItsNotificationEndsThePause) {
  Worker& worker = Started("WAKEONCHANGE=Y\n");
  Drop("req", ValidRequest());
  worker.RunPass();
  ASSERT_EQ(processes_.launches().size(), 1u);
  worker.RunPass();
  const std::uint32_t at = clock_.TickCount() + 550;  // in the pause before completion
  AnswerAt(at, "req", "OK\r\nanswer");
  worker.RunPass();
  EXPECT_EQ(clock_.TickCount(), at);
  EXPECT_EQ(dir_.Read("response/req.resp"), "OK\r\nanswer");
  EXPECT_TRUE(worker.running().empty());
}

// With several pairs, a change ends the pause of whichever pair the worker is in; the pairs
// after it and the next pass run at once, so a request of an earlier pair is served too.
TEST_F(WakeOnChangeTest, AChangeInAnEarlierPairIsServedByTheNextPass) {
  dir_.MakeDir("l2");
  Worker& worker =
      StartedWatching("WAKEONCHANGE=Y\nLINKFILEDIR.B=@/l2\nRESPONSEDIR.B=@/response\n");
  EXPECT_EQ(watch_.watched().size(), 5u);
  const std::uint32_t at = clock_.TickCount() + 800 + 250;  // in the second pair's interval
  DropAt(at, "bad", "not a request\r\n");
  worker.RunPass();
  worker.RunPass();
  EXPECT_EQ(clock_.TickCount(), at);
  EXPECT_TRUE(dir_.Exists("response/bad.resp"));
}

// The link control directory is removed and created again: the worker watches the new one
// and serves what was dropped into it meanwhile.
TEST_F(WakeOnChangeTest, ARemovedAndRecreatedDirectoryIsWatchedAfresh) {
  Worker& worker = StartedWatching("WAKEONCHANGE=Y\n");
  const std::string control = dir_ / "link/control/";
  const std::uint32_t at = clock_.TickCount() + 100;
  watch_.LoseAt(at, control);
  clock_.OnPause([&](std::int32_t) {
    if (clock_.TickCount() == at && !dir_.Exists("link/bad.hlf")) Drop("bad", "x\r\n");
  });
  worker.RunPass();
  worker.RunPass();
  EXPECT_EQ(clock_.TickCount(), at);
  EXPECT_EQ(std::count(watch_.adds().begin(), watch_.adds().end(), control), 2);
  EXPECT_EQ(watch_.watched().size(), 3u);
  EXPECT_TRUE(dir_.Exists("response/bad.resp"));
}

// Where notifications never come (nothing can be watched), the fixed pauses serve the
// directories, and the watches are tried again before every pass.
TEST_F(WakeOnChangeTest, DirectoriesThatCannotBeWatchedAreServedByTheFixedPauses) {
  for (const char* d : {"link/", "link/control/", "response/"}) watch_.SetUnwatchable(dir_ / d);
  Worker& worker = Started("WAKEONCHANGE=Y\n");
  Drop("bad", "x\r\n");
  worker.RunPass();
  // The scans of intake and dispatch each return the request; then the steps' pauses.
  EXPECT_EQ(clock_.pauses(), (Pauses{100, 500, 100, 100, 100, 100}));
  EXPECT_TRUE(dir_.Exists("response/bad.resp"));
  worker.RunPass();
  EXPECT_EQ(watch_.adds().size(), 9u);
}

}  // namespace
}  // namespace korvel::relay
