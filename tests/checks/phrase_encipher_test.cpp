#include "checks/phrase_encipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/phrase_encryption.h"
#include "util/error.h"

namespace korvel::checks {
namespace {

using Lines = std::vector<std::string>;

// The key lines exactly as a holder keeps them.
Lines Loaded(const Lines& block) {
  TPhraseEncPresharedKeys keys;
  std::string text;
  for (const auto& line : block) text += line + "\r\n";
  keys.LoadKeys(text);
  return keys.Keys();
}

std::string Decrypted(const Lines& keyLines, const std::string& phrase) {
  TPhraseEncPresharedKeys keys;
  std::string text;
  for (const auto& line : keyLines) text += line + "\r\n";
  keys.LoadKeys(text);
  return keys.Decrypt(phrase);
}

void ExpectWellFormed(const std::string& phrase) {
  ASSERT_GE(phrase.size(), 7u) << phrase;
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_NE(std::string("0123456789ABCDEF").find(phrase[i]), std::string::npos) << phrase;
  }
  for (std::size_t i = 6; i < phrase.size(); ++i) {
    EXPECT_TRUE(IsCipherCharacter(phrase[i])) << phrase;
  }
}

// A random key line of length 0..maxLength over bytes 1..255 without CR and LF, mostly
// printable so that plain texts can be found in it.
std::string RandomLine(SeededRandom& random, std::size_t maxLength) {
  std::string line;
  const std::size_t length = random.Below(maxLength + 1);
  for (std::size_t i = 0; i < length; ++i) {
    char c = random.Below(8) == 0 ? static_cast<char>(1 + random.Below(255))
                                  : static_cast<char>(' ' + random.Below(95));
    if (c == '\r' || c == '\n') c = '.';
    line += c;
  }
  return line;
}

TEST(PhraseEncipher, IsTheInverseOfDecryptForKeyLinesHoldingEveryCharacter) {
  SeededRandom random(20240601);
  // A line holding every cipher character can walk from any position to any other.
  std::string printable;
  for (char c = ' '; c <= '~'; ++c) {
    if (IsCipherCharacter(c)) printable += c;
  }
  for (int round = 0; round < 400; ++round) {
    Lines block;
    const std::size_t count = 1 + random.Below(12);
    for (std::size_t i = 0; i < count; ++i) block.push_back(RandomLine(random, 40));
    // One line that holds every printable character, somewhere in the block.
    std::string full = printable;
    for (std::size_t i = full.size(); i > 1; --i) std::swap(full[i - 1], full[random.Below(i)]);
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(random.Below(block.size() + 1)), full);
    std::string plain;
    const std::size_t length = 1 + random.Below(24);
    for (std::size_t i = 0; i < length; ++i) plain += printable[random.Below(printable.size())];

    const Lines keys = Loaded(block);
    const std::string phrase = EncipherPhrase(keys, plain, random);
    ExpectWellFormed(phrase);
    ASSERT_EQ(Decrypted(keys, phrase), plain) << "round " << round << " phrase " << phrase;
  }
}

TEST(PhraseEncipher, FindsAPhraseExactlyWhenOneExists) {
  // Small random blocks, checked against an exhaustive search over phrases whose cipher text
  // is as long as the plain text. Every line ends with the run marker "z", which the plain
  // texts never hold, and no line holds a digit: the expansion then changes nothing, so such
  // phrases are all there are. Cipher characters absent from the step line all act alike;
  // "Q" stands for them.
  SeededRandom random(77);
  const std::string alphabet = "abc-";
  const std::string cipherChars = "abc-zQ";
  int found = 0;
  for (int round = 0; round < 60; ++round) {
    Lines block;
    const std::size_t count = 1 + random.Below(2);
    for (std::size_t i = 0; i < count; ++i) {
      std::string line;
      const std::size_t length = random.Below(4);
      for (std::size_t j = 0; j < length; ++j) line += alphabet[random.Below(alphabet.size())];
      block.push_back(line + "z");
    }
    std::string plain;
    const std::size_t length = 1 + random.Below(2);
    for (std::size_t i = 0; i < length; ++i) plain += alphabet[random.Below(alphabet.size())];

    const Lines keys = Loaded(block);
    TPhraseEncPresharedKeys holder;
    holder.LoadKeys(block[0] + "\r\n" + (count > 1 ? block[1] : "") + "\r\n");
    bool exists = false;
    for (std::size_t o = 1; o <= count; ++o) {
      for (std::size_t s = 1; s <= count; ++s) {
        for (std::size_t d = 0; d <= block[o - 1].size(); ++d) {
          const std::string head =
              "0" + std::to_string(o) + "0" + std::to_string(s) + "0" + std::to_string(d);
          for (char c1 : cipherChars) {
            if (length == 1) {
              exists = exists || holder.Decrypt(head + c1) == plain;
              continue;
            }
            for (char c2 : cipherChars) exists = exists || holder.Decrypt(head + c1 + c2) == plain;
          }
        }
      }
    }
    try {
      const std::string phrase = EncipherPhrase(keys, plain, random);
      EXPECT_TRUE(exists) << "found a phrase the search missed: " << phrase;
      EXPECT_EQ(holder.Decrypt(phrase), plain);
      ++found;
    } catch (const Error&) {
      EXPECT_FALSE(exists) << "no phrase for \"" << plain << "\" though one exists; block "
                           << block[0] << (count > 1 ? " / " + block[1] : "");
    }
  }
  // The rounds must exercise both outcomes.
  EXPECT_GT(found, 5);
  EXPECT_LT(found, 60);
}

TEST(PhraseEncipher, WritesTheRunMarkerOfThePlainTextAsARun) {
  SeededRandom random(5);
  // The only output line ends with "5", and the text is full of fives.
  const Lines keys = Loaded({"0123456789-5"});
  for (const char* plain : {"5", "55", "-5", "1555", "505"}) {
    const std::string phrase = EncipherPhrase(keys, plain, random);
    ExpectWellFormed(phrase);
    EXPECT_EQ(Decrypted(keys, phrase), plain);
  }
}

TEST(PhraseEncipher, FailsCleanlyWhenNoLineCanSpellTheText) {
  SeededRandom random(9);
  EXPECT_THROW(EncipherPhrase(Loaded({"abc", "def"}), "x", random), Error);
  EXPECT_THROW(EncipherPhrase(Loaded({"abc"}), "", random), Error);
  EXPECT_THROW(EncipherPhrase({}, "1", random), Error);
  // Marker "5" in the text needs a "1" in the line to be written as a run.
  EXPECT_THROW(EncipherPhrase(Loaded({"02345"}), "5", random), Error);
  // Lines beyond 255 cannot be named by a parameter.
  Lines many(255, "abc");
  many.push_back("0123456789");
  EXPECT_THROW(EncipherPhrase(many, "7", random), Error);
  many[254] = "0123456789";
  EXPECT_EQ(Decrypted(many, EncipherPhrase(many, "7", random)), "7");
}

}  // namespace
}  // namespace korvel::checks
