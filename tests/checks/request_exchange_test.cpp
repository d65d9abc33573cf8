/*
 * Exercises the file exchange between client and service in a real temporary directory. Requests
 * are dropped into the link directory, optionally announced by an empty marker of the same name
 * under control/, and responses are awaited in the response directory with markers of their own.
 * The waits run on a fake clock that records each pause instead of sleeping. Withdrawing a request
 * and removing a response are checked against what stays on disk.
 */
#include "checks/request_exchange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "util/error.h"

namespace korvel::checks {
namespace {

class RequestExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeDir("link");
    dir_.MakeDir("resp");
  }

  testing::TempDir dir_;
  platform::FileSystem& files_ = platform::NativePlatform().files;
  testing::FakeClock clock_;
  // Both paths end in a slash, and markers live in a control subdirectory of each, as the expected
  // paths in the tests show.
  ExchangeDirs dirs_{dir_ / "link/", dir_ / "resp/"};
};

TEST_F(RequestExchange, DropWithMarkerWritesRequestThenEmptyMarker) {
  DropRequest(files_, dirs_, "X", "text", true);
  EXPECT_EQ(dir_.Read("link/X.hlf"), "text");
  EXPECT_EQ(dir_.Read("link/control/X.hlf"), "");
}

TEST_F(RequestExchange, DropWithoutMarkerLeavesOnlyTheCompleteRequest) {
  DropRequest(files_, dirs_, "X", "text", false);
  EXPECT_EQ(dir_.Read("link/X.hlf"), "text");
  EXPECT_FALSE(dir_.Exists("link/X.hlf.part"));
  EXPECT_FALSE(dir_.Exists("link/control"));
}

// A name counts as busy while any of its .hlf, .hlq or .hlt files exists. The refusal comes before
// a marker is written and leaves the earlier file as it was.
TEST_F(RequestExchange, DropRefusesANameStillInUse) {
  for (const char* busy : {"link/X.hlf", "link/X.hlq", "link/X.hlt"}) {
    dir_.Write(busy, "earlier");
    EXPECT_THROW(DropRequest(files_, dirs_, "X", "new", true), Error) << busy;
    EXPECT_EQ(dir_.Read(busy), "earlier");
    EXPECT_FALSE(dir_.Exists("link/control/X.hlf"));
    std::filesystem::remove(dir_ / busy);
  }
}

TEST_F(RequestExchange, AwaitsTheMarkerBeforeReadingTheResponse) {
  dir_.Write("resp/X.resp", "OK");  // not announced yet
  // The response is readable from the start, yet only the marker written during the third pause
  // ends the wait, so exactly three full steps of 100 are paused.
  clock_.OnPause([&](std::int32_t) {
    if (clock_.pauses().size() == 3) dir_.Write("resp/control/X.resp", "");
  });
  EXPECT_EQ(AwaitResponse(files_, clock_, dirs_, "X", true, 10000, 100), "OK");
  EXPECT_EQ(clock_.pauses(), (std::vector<std::int32_t>{100, 100, 100}));
}

TEST_F(RequestExchange, WithoutMarkersTheReadableResponseCounts) {
  clock_.OnPause([&](std::int32_t) {
    if (clock_.pauses().size() == 2) dir_.Write("resp/X.resp", "ERROR\r\nTime Out\r\n");
  });
  EXPECT_EQ(AwaitResponse(files_, clock_, dirs_, "X", false, 10000, 100), "ERROR\r\nTime Out\r\n");
  EXPECT_EQ(clock_.pauses().size(), 2u);
}

TEST_F(RequestExchange, GivesUpAfterTheTimeLimit) {
  dir_.Write("resp/X.resp", "OK");  // a response without its marker does not count
  EXPECT_EQ(AwaitResponse(files_, clock_, dirs_, "X", true, 250, 100), std::nullopt);
  // The last pause is cut to the 50 left of the 250 limit, and a limit of zero returns at once
  // without pausing.
  EXPECT_EQ(clock_.pauses(), (std::vector<std::int32_t>{100, 100, 50}));
  clock_.ClearPauses();
  EXPECT_EQ(AwaitResponse(files_, clock_, dirs_, "Y", false, 0, 100), std::nullopt);
  EXPECT_TRUE(clock_.pauses().empty());
}

TEST_F(RequestExchange, WithdrawTakesBackOnlyARequestNotYetPickedUp) {
  DropRequest(files_, dirs_, "X", "text", true);
  EXPECT_TRUE(WithdrawRequest(files_, dirs_, "X", true));
  EXPECT_FALSE(dir_.Exists("link/X.hlf"));
  EXPECT_FALSE(dir_.Exists("link/control/X.hlf"));

  // Picked up: the marker is gone, and a copy kept by the service stays untouched.
  dir_.Write("link/Y.hlf", "kept");
  // With markers, a missing marker means the service has taken the request, so withdrawal reports
  // false and leaves the file alone.
  EXPECT_FALSE(WithdrawRequest(files_, dirs_, "Y", true));
  EXPECT_EQ(dir_.Read("link/Y.hlf"), "kept");

  DropRequest(files_, dirs_, "Z", "text", false);
  EXPECT_TRUE(WithdrawRequest(files_, dirs_, "Z", false));
  EXPECT_FALSE(dir_.Exists("link/Z.hlf"));
  EXPECT_FALSE(dir_.Exists("link/Z.hlf.part"));
  // Without markers, a second withdrawal finds nothing and reports false.
  EXPECT_FALSE(WithdrawRequest(files_, dirs_, "Z", false));
}

TEST_F(RequestExchange, RemoveResponseDeletesResponseAndMarker) {
  dir_.Write("resp/X.resp", "OK");
  dir_.Write("resp/control/X.resp", "");
  dir_.Write("resp/Y.resp", "other");
  RemoveResponse(files_, dirs_, "X");
  EXPECT_FALSE(dir_.Exists("resp/X.resp"));
  EXPECT_FALSE(dir_.Exists("resp/control/X.resp"));
  EXPECT_TRUE(dir_.Exists("resp/Y.resp"));
}

}  // namespace
}  // namespace korvel::checks
