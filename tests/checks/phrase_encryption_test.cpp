#include "checks/phrase_encryption.h"

#include <gtest/gtest.h>

#include <string>

#include "util/error.h"

namespace korvel::checks {
namespace {

// Key lines used by the decryption table:
//  1 "abcde"     output line, n = 5, run marker "e"
//  2 "12345"     step line: "1" moves 1 ... "5" is at position n and does not move
//  3 ""          empty line in the middle; still line 3
//  4 "1234567"   step line longer than line 1
//  5 "0123456789"
//  6 "ab3e"      output line whose walk can spell a run: marker "e"
//  7..10         fillers, so that parameters up to 10 name lines
constexpr const char kKeyBlock[] =
    "abcde\r\n12345\r\n\r\n1234567\n0123456789\rab3e\r\nxx\r\nyy\r\nzz\r\npqrs\r\n\r\n\r\n";

class PhraseDecryption : public ::testing::Test {
 protected:
  void SetUp() override { keys_.LoadKeys(kKeyBlock); }
  TPhraseEncPresharedKeys keys_;
};

struct DecryptCase {
  const char* phrase;
  const char* answer;
  const char* what;
};

TEST_F(PhraseDecryption, AnswersEachPhraseAsTheWalkPrescribes) {
  const DecryptCase cases[] = {
      {"0102011", "b", "odd position steps forward"},
      {"01020111", "ba", "even position steps backward"},
      {"0102001", "a", "start position 0 is accepted"},
      {"0102051", "a", "start at n; forward to n + 1 lands on 1"},
      {"01020112", "be", "backward to 0 lands on n (marker last, copied)"},
      {"01020113", "bd", "backward to -1 lands on n - 1"},
      {"0102025", "b", "found at position n: no move on an odd position"},
      {"01020215", "cc", "found at position n: no move on an even position"},
      {"010202z", "b", "absent from the step line: no move, odd"},
      {"0102021z", "cc", "absent from the step line: no move, even"},
      {"010200z", "e", "absent from the step line with d = 0: d becomes n"},
      {"0103021z9", "bbb", "empty step line: every character takes the same one"},
      {"0104016", "b", "step line longer than the output line, corrected once"},
      {"060203121", "bbb", "run marker, character, digit expands"},
      {"0a0a01a", "p", "lower-case hexadecimal"},
      {"0A0A01a", "p", "upper-case hexadecimal"},
      {"1", "-ERR Faulty key parameter 2", "one-digit parameter 1, parameter 2 missing"},
      {"", "-ERR Faulty key parameter 1", "empty phrase"},
      {"00020111", "-ERR Faulty key parameter 1", "parameter 1 is 0"},
      {"0b020111", "-ERR Faulty key parameter 1", "parameter 1 beyond the key lines"},
      {"FF020111", "-ERR Faulty key parameter 1", "255 lines short"},
      {" 1020111", "-ERR Faulty key parameter 1", "blank in parameter 1"},
      {"+1020111", "-ERR Faulty key parameter 1", "sign in parameter 1"},
      {"0g020111", "-ERR Faulty key parameter 1", "letter beyond f"},
      {"01", "-ERR Faulty key parameter 2", "parameter 2 missing"},
      {"0100011", "-ERR Faulty key parameter 2", "parameter 2 is 0"},
      {"010b011", "-ERR Faulty key parameter 2", "parameter 2 beyond the key lines"},
      {"01-1011", "-ERR Faulty key parameter 2", "sign in parameter 2"},
      {"0102061", "-ERR Faulty key parameter 3", "start n + 1, though lines 6..10 exist"},
      {"030101", "-ERR Faulty key parameter 3", "empty output line allows only start 0"},
      {"030100", "-ERR Exception occurred during decryption process", "empty output line"},
      {"0301001", "-ERR Exception occurred during decryption process",
       "empty output line with cipher text"},
      {"010201", "-ERR Exception occurred during decryption process", "no cipher text"},
      {"01020", "-ERR Exception occurred during decryption process",
       "one-digit start, no cipher text"},
      {"0104057", "-ERR Exception occurred during decryption process",
       "step beyond n + n leaves the line"},
      {"01040117", "-ERR Exception occurred during decryption process",
       "backward step below -n leaves the line"},
      {"0102005", "-ERR Exception occurred during decryption process",
       "start 0 and a character at position n: no position to take"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keys_.Decrypt(c.phrase), c.answer) << c.what << " (phrase \"" << c.phrase << "\")";
  }
}

TEST_F(PhraseDecryption, NonHexadecimalStartPositionRaisesItsMessage) {
  const struct {
    std::string phrase;
    std::string message;
  } cases[] = {
      {"0102", "'x' is not a valid integer value"},
      {"0102 1abc", "'x 1' is not a valid integer value"},
      {"0102-1abc", "'x-1' is not a valid integer value"},
      {"0102zz", "'xzz' is not a valid integer value"},
      {"0102\xff"
       "1x",
       "'x\xff"
       "1' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    try {
      keys_.Decrypt(c.phrase);
      ADD_FAILURE() << "no failure for " << c.phrase;
    } catch (const Error& failure) {
      EXPECT_EQ(std::string(failure.what()), c.message);
    }
  }
  // Parameter 1 and 2 faults are answered before parameter 3 is read.
  EXPECT_EQ(keys_.Decrypt("00zz"), "-ERR Faulty key parameter 1");
  EXPECT_EQ(keys_.Decrypt("0100zz"), "-ERR Faulty key parameter 2");
}

TEST(PhraseKeyLoading, DropsOnlyTrailingEmptyLines) {
  TPhraseEncPresharedKeys keys;
  keys.LoadKeys("a\nb\rc\r\n\r\n \r\n\r\n\r\n");
  EXPECT_EQ(keys.Keys(), (std::vector<std::string>{"a", "b", "c", "", " "}));
  // The empty fourth line is still a key line that a parameter can name.
  EXPECT_EQ(keys.Decrypt("040100"), "-ERR Exception occurred during decryption process");
  EXPECT_EQ(keys.Decrypt("060101x"), "-ERR Faulty key parameter 1");
}

// Only the 255 lines a phrase can name are held, so a key block of millions of lines costs
// no more than those; empty lines before a later line with characters still count.
TEST(PhraseKeyLoading, KeepsOnlyTheLinesAPhraseCanName) {
  TPhraseEncPresharedKeys keys;
  std::string text = "first\n";
  text.append(300, '\n');
  keys.LoadKeys(text + "last\n");
  EXPECT_EQ(keys.Keys().size(), 255u);
  EXPECT_EQ(keys.Keys().front(), "first");
  EXPECT_EQ(keys.Keys().back(), "");
  // Line 255 (ff) is an empty line: named, with nothing to walk on.
  EXPECT_EQ(keys.Decrypt("ff0100"), "-ERR Exception occurred during decryption process");
  keys.LoadKeys(text);  // the empty lines trail: dropped
  EXPECT_EQ(keys.Keys(), std::vector<std::string>{"first"});
  keys.LoadKeys(std::string("a\nb\0c\n", 7));  // the text ends at its first NUL
  EXPECT_EQ(keys.Keys(), (std::vector<std::string>{"a", "b"}));
}

TEST(PhraseKeyLoading, BlockWithoutCharactersFailsAndLeavesNoKeys) {
  for (const char* text : {"", "\r\n", "\r\n\r\n\n\r"}) {
    TPhraseEncPresharedKeys keys;
    keys.LoadKeys("abc\r\n");
    try {
      keys.LoadKeys(text);
      ADD_FAILURE() << "no failure";
    } catch (const Error& failure) {
      EXPECT_STREQ(failure.what(), "List index out of bounds (-1)");
    }
    EXPECT_TRUE(keys.Keys().empty());
    EXPECT_EQ(keys.Decrypt("0101011"), "-ERR Faulty key parameter 1");
  }
}

TEST(PhraseKeyLoading, HolderWithoutKeysAnswersParameter1Fault) {
  const TPhraseEncPresharedKeys keys;
  EXPECT_EQ(keys.Decrypt("0101011"), "-ERR Faulty key parameter 1");
}

TEST(PhraseRunExpansion, ExpandsMarkerCharacterDigitTriples) {
  const struct {
    std::string text;
    std::string expanded;
  } cases[] = {
      {"abc", "abc"},
      {"#x3", "xxx"},
      {"a#x3b", "axxxb"},
      {"#x0", ""},
      {"a#x0b", "ab"},
      {"#x9", "xxxxxxxxx"},
      {"#xy", "xy"},     // not a digit: only the marker goes
      {"#", "#"},        // marker last: copied
      {"a#x", "a#x"},    // marker next to last: copied
      {"##x", "#x"},     // first dropped, second is next to last
      {"##3", "###"},    // the repeated character may be the marker
      {"#x#y2", "xyy"},  // after a dropped marker the next marker still counts
      {"#a1#b", "a#b"},
      {std::string("#\0"
                   "2",
                   3),
       std::string("\0\0", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TPhraseEncPresharedKeys::ExpandRuns(c.text, '#'), c.expanded) << c.text;
  }
  EXPECT_THROW(TPhraseEncPresharedKeys::ExpandRuns("", '#'), Error);
}

TEST(PhraseRobustness, LongAndBinaryPhrasesGetAnAnswer) {
  TPhraseEncPresharedKeys keys;
  const std::string longLine(1 << 20, 'q');
  keys.LoadKeys("abcde\r\n" + longLine + "\r\n" + std::string("\x01\x02\xff\x7f", 4));
  // A megabyte of cipher text over a short output line.
  const std::string walk = "010101" + std::string(1 << 20, 'z');
  EXPECT_EQ(keys.Decrypt(walk), std::string(1 << 20, 'a'));
  // A megabyte step line: "q" is found at position 1 everywhere.
  const std::string alternating = "010201" + std::string(1 << 20, 'q');
  EXPECT_EQ(keys.Decrypt(alternating).size(), std::size_t{1} << 20);
  // Binary bytes, NUL included, in the cipher text and the key lines.
  const std::string binary = std::string("030300", 6) + std::string("\x00\xff\x01\x7f", 4);
  EXPECT_EQ(keys.Decrypt(binary), "\x01\x02\x02");
  // The megabyte line as output line: a character far beyond any start position.
  EXPECT_EQ(keys.Decrypt("0201FFq"), "q");
}

}  // namespace
}  // namespace korvel::checks
