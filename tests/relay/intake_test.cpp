/*
 * Tests PromoteRequests, which turns client-written .hlf request files in a pair's link directory
 * into queued .hlq files. By default a request is promoted only when a marker of the same name
 * exists in link/control; the marker is deleted and each marker costs one 100 ms pause. KEEPHLF=Y
 * copies the request and leaves the .hlf in place. USECONTROLFILE*=N promotes every .hlf and
 * ignores KEEPHLF. An existing .hlq is never overwritten, and a blocked request waits for a later
 * pass.
 */
#include "relay/intake.h"

#include "relay_fixture.h"
#include "support/file_access.h"
#include "util/error.h"

namespace korvel::relay {
namespace {

class IntakeTest : public RelayTest {
 protected:
  // Only the first pair's directories are promoted.
  void Promote() { PromoteRequests(Context(), worker_->pairs()[0]); }
};

TEST_F(IntakeTest, WithMarkersOnlyAMarkedRequestIsQueued) {
  Started();
  dir_.Write("link/unmarked.hlf", "u");
  // After promotion, both the request and its marker must be gone.
  Drop("marked", "m");
  dir_.Write("link/control/orphan.hlf", "");
  Promote();
  EXPECT_TRUE(dir_.Exists("link/unmarked.hlf"));
  EXPECT_FALSE(dir_.Exists("link/unmarked.hlq"));
  EXPECT_EQ(dir_.Read("link/marked.hlq"), "m");
  EXPECT_FALSE(dir_.Exists("link/marked.hlf"));
  EXPECT_FALSE(dir_.Exists("link/control/marked.hlf"));
  EXPECT_FALSE(dir_.Exists("link/control/orphan.hlf"));  // a marker alone is just deleted
  EXPECT_FALSE(dir_.Exists("link/orphan.hlq"));
  // Two markers, for marked and orphan, give two pauses; the unmarked request adds none.
  EXPECT_EQ(clock_.pauses(), (std::vector<std::int32_t>{100, 100}));  // one per marker
}

TEST_F(IntakeTest, KeepHlfCopiesTheRequestAndPromotesItOnlyOncePerMarker) {
  Started("KEEPHLF=Y\n");
  // The content holds an embedded NUL and is ten bytes long; the copy and the queued file must
  // keep all of them.
  Drop("keep", std::string("bytes\0kept", 10));
  Promote();
  EXPECT_EQ(dir_.Read("link/keep.hlq"), std::string("bytes\0kept", 10));
  EXPECT_EQ(dir_.Read("link/keep.hlf"), std::string("bytes\0kept", 10));
  EXPECT_FALSE(dir_.Exists("link/control/keep.hlf"));
  // The kept .hlf is not queued again, because its marker was used up by the first promotion.
  std::filesystem::remove(dir_ / "link/keep.hlq");
  Promote();
  EXPECT_FALSE(dir_.Exists("link/keep.hlq"));
}

TEST_F(IntakeTest, AMarkerWithoutItsRequestFileGoesAndNothingIsQueued) {
  // Each setting starts afresh, and a marker without its request must not produce an error entry.
  for (const char* settings : {"", "KEEPHLF=Y\n"}) {
    Started(settings);
    dir_.Write("link/control/ghost.hlf", "");
    EXPECT_NO_THROW(Promote()) << settings;
    EXPECT_FALSE(dir_.Exists("link/control/ghost.hlf")) << settings;
    EXPECT_FALSE(dir_.Exists("link/ghost.hlq")) << settings;
    EXPECT_EQ(ErrorFile(), "") << settings;
  }
}

TEST_F(IntakeTest, WithoutMarkersEveryRequestFileIsMovedAndKeepHlfIsIgnored) {
  Started("USECONTROLFILE*=N\nKEEPHLF=Y\n");
  dir_.Write("link/a.hlf", "a");
  dir_.Write("link/b.hlf", "b");
  // Because b.hlq already exists, b.hlf stays where it is.
  dir_.Write("link/b.hlq", "still queued");
  Promote();
  EXPECT_EQ(dir_.Read("link/a.hlq"), "a");
  EXPECT_FALSE(dir_.Exists("link/a.hlf"));
  EXPECT_EQ(dir_.Read("link/b.hlq"), "still queued");  // never replaced
  EXPECT_EQ(dir_.Read("link/b.hlf"), "b");             // promoted in a later pass
}

TEST_F(IntakeTest, NamesAreUsedAsTheScanReturnsThem) {
  Started();
  // Spaces, quotes, "$(", an upper-case extension and an extra dot must all survive. Only the
  // extension changes, to lower-case .hlq.
  dir_.Write("link/Odd Name 'x' $(y).HLF", "odd");
  dir_.Write("link/control/Odd Name 'x' $(y).HLF", "");
  dir_.Write("link/A.B.hlf", "ab");
  dir_.Write("link/control/A.B.hlf", "");
  Promote();
  EXPECT_EQ(dir_.Read("link/Odd Name 'x' $(y).hlq"), "odd");
  EXPECT_EQ(dir_.Read("link/A.B.hlq"), "ab");
}

TEST_F(IntakeTest, KeepHlfNeverCopiesIntoAFileThatWasThereBefore) {
  Started("KEEPHLF=Y\n");
  // The client prepared the queued name to read what the service writes there.
  dir_.Write("link/trap.hlq", "the client's own file");
  Drop("trap", "request");
  EXPECT_NO_THROW(Promote());
  EXPECT_EQ(dir_.Read("link/trap.hlq"), "the client's own file");
  EXPECT_TRUE(dir_.Exists("link/control/trap.hlf")) << "the marker stays for the next pass";
  // The refusal is reported, naming the existing queued file.
  EXPECT_NE(ErrorFile().find("trap.hlq"), std::string::npos) << ErrorFile();
  std::filesystem::remove(dir_ / "link/trap.hlq");
  Promote();
  EXPECT_EQ(dir_.Read("link/trap.hlq"), "request");
  // The copy made once the way is clear can be read only by its owner.
  EXPECT_TRUE(testing::OnlyOwnerCanAccess(dir_ / "link/trap.hlq"));
}

TEST_F(IntakeTest, AMarkerThatCannotBeDeletedHoldsItsRequestBack) {
  Started("KEEPHLF=Y\n");
  Drop("stuck", "s");
  {
    // While a reader holds the marker it cannot be deleted, so the request is not queued. After
    // release, the next pass promotes it.
    HeldFile marker(dir_ / "link/control/stuck.hlf", kHeldByReader);
    Promote();
    EXPECT_FALSE(dir_.Exists("link/stuck.hlq"));
  }
  Promote();
  EXPECT_EQ(dir_.Read("link/stuck.hlq"), "s");
}

}  // namespace
}  // namespace korvel::relay
