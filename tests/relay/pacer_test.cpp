#include "relay/pacer.h"

#include <gtest/gtest.h>

#include "support/fake_change_watch.h"
#include "support/fake_clock.h"

namespace korvel::relay {
namespace {

using Pauses = std::vector<std::int32_t>;

class PacerTest : public ::testing::Test {
 protected:
  // Starts watching a/, b/ and c/, runs the first pass (which serves what arrived before the
  // watches, without pausing) and begins the second.
  void WatchAndBegin() {
    pacer_.Watch([this] { return Open(); }, {"a/", "b/", "c/"});
    pacer_.BeginPass();
    PassPauses();
    pacer_.BeginPass();
  }
  platform::Result<std::unique_ptr<platform::ChangeWatch>> Open() { return watch_.Share(); }

  // One pass's pauses, as the worker makes them for one pair; the time they took.
  std::uint32_t PassPauses() {
    const std::uint32_t start = clock_.TickCount();
    for (std::int32_t ms : {500, 100, 100, 100}) pacer_.Pause(ms);
    return clock_.TickCount() - start;
  }

  testing::FakeClock clock_;
  testing::FakeChangeWatch watch_{clock_};
  Pacer pacer_{clock_};
};

TEST_F(PacerTest, WithoutWatchingEveryPauseLastsAsAsked) {
  pacer_.BeginPass();
  for (std::int32_t ms : {500, 0, -3, 100}) pacer_.Pause(ms);
  EXPECT_EQ(clock_.pauses(), (Pauses{500, 0, -3, 100}));
  EXPECT_TRUE(watch_.waits().empty());
}

TEST_F(PacerTest, AQuietPauseWaitsForNotificationsItsWholeLength) {
  WatchAndBegin();
  EXPECT_EQ(watch_.watched(), (std::vector<std::string>{"a/", "b/", "c/"}));
  EXPECT_EQ(PassPauses(), 800u);
  EXPECT_EQ(watch_.waits(), (Pauses{0, 0, 500, 100, 100, 100}));
  pacer_.BeginPass();
  EXPECT_EQ(PassPauses(), 800u);
}

// Whatever arrived before the watches existed was never notified: the first pass serves it
// without pausing, and only that pass. Start-up, before it, is paced.
TEST_F(PacerTest, TheFirstPassAfterTheWatchesBeganRunsAtOnce) {
  pacer_.Watch([this] { return Open(); }, {"a/", "b/", "c/"});
  pacer_.Pause(100);
  EXPECT_EQ(clock_.TickCount(), 100u);
  pacer_.BeginPass();
  EXPECT_EQ(PassPauses(), 0u);
  pacer_.BeginPass();
  EXPECT_EQ(PassPauses(), 800u);
  // Watching again (a new start) serves its first pass at once again.
  pacer_.StopWatching();
  pacer_.Watch([this] { return Open(); }, {"a/"});
  pacer_.BeginPass();
  EXPECT_EQ(PassPauses(), 0u);
}

// Whatever the notification says, the pause ends with it, the rest of the pass and the whole
// next pass run without pausing, and the pass after that is paced again.
TEST_F(PacerTest, ANotificationEndsThePauseAndSkipsThePausesThroughTheNextPass) {
  const std::function<void(testing::FakeChangeWatch&, std::uint32_t)> notifications[] = {
      [](testing::FakeChangeWatch& w, std::uint32_t at) { w.ChangeAt(at); },
      [](testing::FakeChangeWatch& w, std::uint32_t at) { w.OverflowAt(at); },
      [](testing::FakeChangeWatch& w, std::uint32_t at) { w.LoseAt(at, "b/"); },
  };
  for (std::size_t kind = 0; kind < std::size(notifications); ++kind) {
    testing::FakeClock clock;
    testing::FakeChangeWatch watch{clock};
    Pacer pacer{clock};
    pacer.Watch(
        [&] { return platform::Result<std::unique_ptr<platform::ChangeWatch>>(watch.Share()); },
        {"a/", "b/", "c/"});
    pacer.BeginPass();  // the first pass, which runs at once
    pacer.BeginPass();
    notifications[kind](watch, 137);
    pacer.Pause(500);
    EXPECT_EQ(clock.TickCount(), 137u) << kind;
    for (int pass = 0; pass < 2; ++pass) {
      for (std::int32_t ms : {100, 100, 100, 500}) pacer.Pause(ms);
      EXPECT_EQ(clock.TickCount(), 137u) << kind;
      pacer.BeginPass();
    }
    pacer.Pause(500);
    EXPECT_EQ(clock.TickCount(), 637u) << kind;
    EXPECT_EQ(watch.watched(), (std::vector<std::string>{"a/", "b/", "c/"})) << kind;
  }
}

TEST_F(PacerTest, ALostDirectoryIsWatchedAgainAtOnce) {
  WatchAndBegin();
  watch_.LoseAt(10, "b/");
  pacer_.Pause(500);
  EXPECT_EQ(watch_.adds(), (std::vector<std::string>{"a/", "b/", "c/", "b/"}));
  EXPECT_EQ(watch_.watched(), (std::vector<std::string>{"a/", "b/", "c/"}));
}

// A change seen as a pass begins happened before any of its scans: that pass serves it.
TEST_F(PacerTest, AChangeSeenAsAPassBeginsSkipsThatPassesPausesOnly) {
  WatchAndBegin();
  EXPECT_EQ(PassPauses(), 800u);
  watch_.Change();
  pacer_.BeginPass();
  EXPECT_EQ(PassPauses(), 0u);
  pacer_.BeginPass();
  EXPECT_EQ(PassPauses(), 800u);
}

TEST_F(PacerTest, AChangeDuringAStepEndsTheNextPauseAtOnce) {
  WatchAndBegin();
  pacer_.Pause(500);
  watch_.Change();  // while a step runs, between two pauses
  EXPECT_EQ(PassPauses(), 0u);
  pacer_.BeginPass();
  EXPECT_EQ(PassPauses(), 0u);
  pacer_.BeginPass();
  EXPECT_EQ(PassPauses(), 800u);
}

// Until it can be watched again, a removed directory is served by the full pauses; the pass
// that begins with its new watch runs at once, for what changed while it was unwatched.
TEST_F(PacerTest, ADirectoryStillMissingIsTriedBeforeEveryPass) {
  WatchAndBegin();
  watch_.SetUnwatchable("b/");
  watch_.LoseAt(10, "b/");
  EXPECT_EQ(PassPauses(), 10u);
  pacer_.BeginPass();
  EXPECT_EQ(PassPauses(), 0u);
  for (int pass = 0; pass < 2; ++pass) {
    pacer_.BeginPass();
    EXPECT_EQ(PassPauses(), 800u);
    EXPECT_EQ(watch_.watched(), (std::vector<std::string>{"a/", "c/"}));
  }
  watch_.SetUnwatchable("b/", false);
  pacer_.BeginPass();
  EXPECT_EQ(watch_.watched(), (std::vector<std::string>{"a/", "b/", "c/"}));
  EXPECT_EQ(PassPauses(), 0u);
  pacer_.BeginPass();
  EXPECT_EQ(PassPauses(), 800u);
  EXPECT_EQ(std::count(watch_.adds().begin(), watch_.adds().end(), "b/"), 6);
}

TEST_F(PacerTest, WithNothingWatchableThePausesAreFixed) {
  for (const char* dir : {"a/", "b/", "c/"}) watch_.SetUnwatchable(dir);
  WatchAndBegin();
  watch_.ClearWaits();
  clock_.ClearPauses();
  PassPauses();
  EXPECT_EQ(clock_.pauses(), (Pauses{500, 100, 100, 100}));
  EXPECT_TRUE(watch_.waits().empty());
}

// Notifications that cannot be read any more cannot be trusted: the rest of the start is
// paced by the fixed pauses, whether the failure comes as a pass begins or within a pause.
TEST_F(PacerTest, AFailingWaitFallsBackToFixedPauses) {
  for (const bool failAtPassStart : {true, false}) {
    testing::FakeClock clock;
    testing::FakeChangeWatch watch{clock};
    Pacer pacer{clock};
    pacer.Watch(
        [&] { return platform::Result<std::unique_ptr<platform::ChangeWatch>>(watch.Share()); },
        {"a/", "b/"});
    pacer.BeginPass();  // the first pass, which runs at once
    if (failAtPassStart) watch.SetFailing(true);
    pacer.BeginPass();
    watch.SetFailing(true);
    clock.ClearPauses();
    for (std::int32_t ms : {500, 100}) pacer.Pause(ms);
    pacer.BeginPass();
    pacer.Pause(500);
    EXPECT_EQ(clock.pauses(), (Pauses{500, 100, 500})) << failAtPassStart;
    EXPECT_TRUE(watch.watched().empty()) << failAtPassStart;
  }
}

TEST_F(PacerTest, NotificationsThatCannotBeOpenedLeaveThePausesFixed) {
  pacer_.Watch(
      [] {
        return platform::Result<std::unique_ptr<platform::ChangeWatch>>(
            platform::OsError{platform::OsErrorKind::TooManyOpenFiles, 24, "Too many", ""});
      },
      {"a/"});
  pacer_.BeginPass();
  PassPauses();
  EXPECT_EQ(clock_.pauses(), (Pauses{500, 100, 100, 100}));
}

TEST_F(PacerTest, StoppingRemovesEveryWatch) {
  WatchAndBegin();
  pacer_.StopWatching();
  EXPECT_TRUE(watch_.watched().empty());
  pacer_.BeginPass();
  PassPauses();
  EXPECT_EQ(clock_.pauses(), (Pauses{500, 100, 100, 100}));
}

TEST(WatchedDirectoriesTest, LinkLinkControlAndResponseDirectoryOfEveryPairOnce) {
  const std::vector<DirectoryPair> pairs = {{"l1/", "l1/control/", "r/", "r/control/"},
                                            {"l2/", "l2/control/", "r/", "r/control/"}};
  EXPECT_EQ(WatchedDirectories(pairs),
            (std::vector<std::string>{"l1/", "l1/control/", "r/", "l2/", "l2/control/"}));
}

}  // namespace
}  // namespace korvel::relay
