/*
 * Checks how a raw response ending in ".rest" becomes the published ".resp" answer with an empty
 * marker under response/control, and how work left over is finished later. Each test starts a
 * worker through the RelayTest fixture, writes a raw response, calls PublishResponse through
 * Publish and reads back the files and the worker's pending list. A NotStaged result leaves every
 * file as it was and nothing pending. A Deferred result, or a marker that failed, is finished by a
 * later CompletePendingPublications pass.
 */
#include "relay/publication.h"

#include "relay_fixture.h"
#include "util/error.h"

namespace korvel::relay {
namespace {

class PublicationTest : public RelayTest {
 protected:
  // The raw response and the taken ".hlt" request share one name, under the fixture's response and
  // link directories.
  PublishResult Publish(const std::string& name) {
    return PublishResponse(Context(), 0, dir_ / ("response/" + name + ".rest"),
                           dir_ / ("link/" + name + ".hlt"));
  }
};

TEST_F(PublicationTest, AnswersWithoutContentAreReplaced) {
  Started();
  struct Case {
    std::string raw;
    std::string published;
  };
  // An empty, blank, NUL-led or bare CRLF first line counts as no content and is replaced by the
  // error. Text after a non-empty first line is copied byte for byte, NULs included. The length
  // argument keeps the embedded NULs, which the plain char pointer constructor would cut off.
  const Case cases[] = {
      {"", "ERROR\r\nNo content has been returned"},
      {" \t\r\nlater lines hold text", "ERROR\r\nNo content has been returned"},
      {std::string("\0OK", 3), "ERROR\r\nNo content has been returned"},
      {"\r\n", "ERROR\r\nNo content has been returned"},
      {std::string("OK\r\n\0binary\0", 12), std::string("OK\r\n\0binary\0", 12)},
      {"x", "x"},
  };
  int i = 0;
  for (const auto& c : cases) {
    // A new name for each case keeps one case's files from meeting the next.
    const std::string name = "r" + std::to_string(i++);
    dir_.Write("response/" + name + ".rest", c.raw);
    EXPECT_EQ(Publish(name), PublishResult::Published);
    EXPECT_EQ(dir_.Read("response/" + name + ".resp"), c.published) << name;
    EXPECT_EQ(dir_.Read("response/control/" + name + ".resp"), "");
    EXPECT_FALSE(dir_.Exists("response/" + name + ".rest"));
    // Neither the raw file nor its staged ".rest1" copy may be left behind.
    EXPECT_FALSE(dir_.Exists("response/" + name + ".rest1"));
  }
}

TEST_F(PublicationTest, AnEarlierResponseIsReplacedAndMarkersFollowTheSetting) {
  // With USECONTROLFILE*=N no marker is written, so not even the control directory is made.
  Started("USECONTROLFILE*=N\n");
  dir_.Write("response/x.resp", "old");
  dir_.Write("response/x.rest", "OK\r\nnew");
  EXPECT_EQ(Publish("x"), PublishResult::Published);
  EXPECT_EQ(dir_.Read("response/x.resp"), "OK\r\nnew");
  EXPECT_FALSE(dir_.Exists("response/control"));
}

TEST_F(PublicationTest, ARawResponseThatCannotBeMovedYetChangesNothing) {
  Started();
  dir_.Write("response/x.rest", "OK\r\npartial");
  {
    // While a writer holds the raw file it cannot be staged.
    HeldFile writer(dir_ / "response/x.rest", kHeldByWriter);
    EXPECT_EQ(Publish("x"), PublishResult::NotStaged);
  }
  dir_.Write("response/y.rest", "OK");
  // A staged copy already in the way blocks staging too.
  dir_.Write("response/y.rest1", "stuck");
  EXPECT_EQ(Publish("y"), PublishResult::NotStaged);
  EXPECT_EQ(dir_.Read("response/x.rest"), "OK\r\npartial");
  EXPECT_EQ(dir_.Read("response/y.rest"), "OK");
  EXPECT_FALSE(dir_.Exists("response/control"));
  // Unlike Deferred, NotStaged leaves no pending work behind.
  EXPECT_TRUE(worker_->pending().empty());
}

TEST_F(PublicationTest, AResponseTheClientStillHoldsIsReplacedInALaterPass) {
  Started();
  dir_.Write("response/x.resp", "old");
  dir_.Write("response/x.rest", "OK\r\nnew");
  {
    // The client reading the old answer blocks the replacement, so the pass inside the block
    // changes nothing.
    HeldFile reader(dir_ / "response/x.resp", kHeldByReader);
    EXPECT_EQ(Publish("x"), PublishResult::Deferred);
    CompletePendingPublications(Context(), 0);
    EXPECT_EQ(dir_.Read("response/x.resp"), "old");
    EXPECT_FALSE(dir_.Exists("response/control/x.resp"));  // no marker for an old answer
  }
  // The reader closed at the end of the block, so this pass swaps in the new answer and only then
  // writes the marker.
  CompletePendingPublications(Context(), 0);
  EXPECT_EQ(dir_.Read("response/x.resp"), "OK\r\nnew");
  EXPECT_TRUE(dir_.Exists("response/control/x.resp"));
  EXPECT_TRUE(worker_->pending().empty());
}

TEST_F(PublicationTest, AMarkerThatCannotBeWrittenIsWrittenInALaterPass) {
  Started();
  // A plain file where the control directory belongs makes the marker write throw. The answer
  // itself has already been published, and the marker stays pending.
  dir_.Write("response/control", "a file where the directory belongs");
  dir_.Write("response/x.rest", "OK");
  EXPECT_THROW(Publish("x"), Error);
  EXPECT_EQ(dir_.Read("response/x.resp"), "OK");
  std::filesystem::remove(dir_ / "response/control");
  CompletePendingPublications(Context(), 0);
  EXPECT_TRUE(dir_.Exists("response/control/x.resp"));
  EXPECT_TRUE(worker_->pending().empty());
}

}  // namespace
}  // namespace korvel::relay
