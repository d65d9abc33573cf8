/*
 * Checks the client's request builders against the service's own classifier by writing each built
 * request to a temporary file and classifying it. Key replacements must come back as rekey, with
 * their key lines stored exactly. Checked requests must come back as ok, and stale or tampered
 * ones as failed. The tests also pin the header layout and the refusal of kinds, names, bodies and
 * key lists the service would read differently. They also pin the shape of generated key lines.
 */
#include "checks/request_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/key_block.h"
#include "checks/request_classifier.h"
#include "platform/platform.h"
#include "support/temp_dir.h"
#include "util/error.h"
#include "util/text.h"

namespace korvel::checks {
namespace {

using Lines = std::vector<std::string>;

class RequestWriting : public ::testing::Test {
 protected:
  std::string Classify(const std::string& request) {
    dir_.Write("R.hlt", request);
    return ClassifyRequest(files_, dir_.path(), dir_ / "R.hlt");
  }

  testing::TempDir dir_;
  platform::FileSystem& files_ = platform::NativePlatform().files;
  // Every key list, phrase and request name in a test is drawn from this one generator.
  SeededRandom random_{424242};
};

TEST_F(RequestWriting, KeyReplacementThenRequestsWithTheNewKeysPass) {
  const Lines oldKeys = GenerateKeyLines(random_, 4);
  ASSERT_EQ(Classify(BuildKeyReplacementRequest(oldKeys, "first")), "rekey");
  // Built under the old keys before they are replaced, so the same request can later show that the
  // replacement revoked them.
  const std::string oldRequest = BuildCheckedRequest(oldKeys, "REQUEST", "a", "body\r\n", random_);
  ASSERT_EQ(Classify(oldRequest), "ok");

  const Lines newKeys = GenerateKeyLines(random_, 16);
  ASSERT_EQ(Classify(BuildKeyReplacementRequest(newKeys, "second")), "rekey");
  // The service cuts exactly the new key lines out of what it stored.
  EXPECT_EQ(ReadKeyBlock(files_, dir_ / "cc.dat"), newKeys);

  for (const char* body : {"", "one line", "two\r\nlines\r\n", "lf\nonly\n", "\t\x80 high bytes",
                           "x,y,z,GETJAVALOG\r\n"}) {
    const std::string request = BuildCheckedRequest(newKeys, "REQUEST", "b", body, random_);
    EXPECT_EQ(Classify(request), "ok") << body;
  }
  // The old keys no longer open the check, and a changed body fails it.
  EXPECT_EQ(Classify(oldRequest), "ERROR\r\nFailed security check\r\n");
  std::string tampered = BuildCheckedRequest(newKeys, "REQUEST", "c", "amount=100\r\n", random_);
  // The phrase was made for amount=100. Turning the 1 (code 49) into a 9 (code 57) adds 8 to the
  // checksum, so the check fails.
  tampered.replace(tampered.find("100"), 3, "900");
  EXPECT_EQ(Classify(tampered), "ERROR\r\nFailed security check\r\n");
}

TEST_F(RequestWriting, HeaderCarriesKindNameLineCountAndPhrase) {
  const std::string request =
      BuildCheckedRequest({"0123456789-"}, "PAYMENT", "n.1", "x\r\ny", random_);
  const Lines lines = util::SplitLines(request);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(util::DelimitedField(lines[0], ',', 1), "HOLREQ");
  EXPECT_EQ(util::DelimitedField(lines[0], ',', 2), "PAYMENT");
  EXPECT_EQ(util::DelimitedField(lines[0], ',', 3), "n.1");
  // Field 4 counts the body lines: "x\r\ny" has two, the last of them without a line end.
  EXPECT_EQ(util::DelimitedField(lines[0], ',', 4), "2");
  EXPECT_EQ(util::DelimitedField(lines[0], ',', 6), "");
  EXPECT_EQ(request.substr(request.find("\r\n") + 2), "x\r\ny");  // body bytes unchanged
}

TEST_F(RequestWriting, KeyLinesComeBackWholeWhateverMarkersTheyHold) {
  const Lines keys{"a", "", "ENDDOC,0 in a key", "BEGINDOC,0 too", "SETKEYS,0", "z"};
  const std::string request = BuildKeyReplacementRequest(keys, "k");
  EXPECT_EQ(Classify(request), "rekey");
  EXPECT_EQ(ReadKeyBlock(files_, dir_ / "cc.dat"), keys);
  EXPECT_EQ(request,
            "HOLREQ,SETKEYS,k,6,\r\nBEGINDOC,0\r\na\r\n\r\nENDDOC,0 in a key\r\nBEGINDOC,0 too\r\n"
            "SETKEYS,0\r\nz\r\nSETKEYS,0\r\nENDDOC,0\r\n");
}

TEST_F(RequestWriting, RefusesWhatTheServiceWouldNotCheckAsMeant) {
  const Lines keys = GenerateKeyLines(random_, 2);
  const struct {
    const char* kind;
    const char* name;
    std::string body;
  } checked[] = {
      {"REQUEST", "a", std::string("before\0after", 12)},  // checked only up to the NUL
      {"REQUEST", "a", "x getjavalog, y"},                 // a log request
      {"REQUEST", "a", "BEGINDOC,0\r\nENDDOC,0\r\nSETKEYS,0"},
      {"REQUEST", "GETJAVALOG", "x"},  // the header makes it a log request
      {"REQUEST", "", "x"},
      {"REQUEST", ".hidden", "x"},
      {"REQUEST", "a/b", "x"},
      {"REQUEST", "a,b", "x"},
      {"RE,QUEST", "a", "x"},
      {"", "a", "x"},
  };
  for (const auto& c : checked) {
    EXPECT_THROW(BuildCheckedRequest(keys, c.kind, c.name, c.body, random_), Error)
        << c.kind << " " << c.name << " " << c.body;
  }
  // Key lists of empty lines, or of a single short line, are refused as well.
  EXPECT_THROW(BuildCheckedRequest({"", ""}, "REQUEST", "a", "x", random_), Error);
  EXPECT_THROW(BuildCheckedRequest({"abc"}, "REQUEST", "a", "x", random_), Error);

  for (const Lines& bad : {Lines{}, Lines{"", ""}, Lines{"a", ""}, Lines{"a\rb"},
                           Lines{std::string("a\0b", 3)}, Lines{"x GetJavaLog, y"}}) {
    EXPECT_THROW(BuildKeyReplacementRequest(bad, "k"), Error);
  }
  EXPECT_THROW(BuildKeyReplacementRequest({"a"}, "bad name"), Error);
  EXPECT_THROW(BuildLogRequest(""), Error);
}

TEST_F(RequestWriting, LogRequestIsAnsweredInProcess) {
  EXPECT_EQ(BuildLogRequest("lg"), "HOLREQ,LOG,lg,1,\r\nGETJAVALOG,\r\n");
  EXPECT_EQ(Classify(BuildLogRequest("lg")), "javalog");
}

TEST_F(RequestWriting, GeneratedKeyLinesArrangeEveryCipherCharacter) {
  const Lines keys = GenerateKeyLines(random_, 20);
  ASSERT_EQ(keys.size(), 20u);
  for (const std::string& line : keys) {
    std::string sorted = line;
    std::sort(sorted.begin(), sorted.end());
    std::string expected;
    // '!' to '~' span 94 codes, which leaves 93 characters without the comma, and each of them
    // must appear exactly once in every line.
    for (char c = '!'; c <= '~'; ++c) {
      if (c != ',') expected += c;
    }
    EXPECT_EQ(sorted, expected);
  }
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_TRUE(IsValidRequestName(RandomRequestName(random_)));
  EXPECT_NE(RandomRequestName(random_), RandomRequestName(random_));
}

}  // namespace
}  // namespace korvel::checks
