/*
 * Checks how a key file is cut down to its key lines, both as a line list through CutKeyBlock and
 * as raw text through CutKeyBlockText. The block starts after the first line containing
 * "BEGINDOC,0" in any letter case. Of the remaining lines, the last one without "ENDDOC,0" is
 * removed together with everything after it. Every case is also checked as text with CRLF, LF and
 * CR line breaks, with and without a final break. A file without a begin line throws Error.
 */
#include "checks/key_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/error.h"
#include "util/text.h"

namespace korvel::checks {
namespace {

using Lines = std::vector<std::string>;

// In the first case, "k3" is the last line lacking "ENDDOC,0", so it and the final "ENDDOC,0" both
// go and "k1" and "k2" remain. In the second case, that line is "tail", so only it goes.
TEST(KeyBlockCut, CutsAfterTheFirstBeginLineAndFromTheLastLineWithoutEnd) {
  const struct {
    Lines file;
    Lines block;
    const char* what;
  } cases[] = {
      {{"BEGINDOC,0", "k1", "k2", "k3", "ENDDOC,0"},
       {"k1", "k2"},
       "ending with ENDDOC,0 removes it and the line before"},
      {{"BEGINDOC,0", "k1", "k2", "ENDDOC,0", "tail"},
       {"k1", "k2", "ENDDOC,0"},
       "a line after ENDDOC,0 is removed alone"},
      {{"head", "x begindoc,0 y", "k1", "k2", "SETKEYS,0", "enddoc,0"},
       {"k1", "k2"},
       "lines before the marker go; markers in any case"},
      {{"BEGINDOC,0", "k1", "BEGINDOC,0", "k2", "x", "ENDDOC,0"},
       {"k1", "BEGINDOC,0", "k2"},
       "only the first begin line counts"},
      {{"BEGINDOC,0", "k1", "ENDDOC,0 k2", "x", "ENDDOC,0"},
       {"k1", "ENDDOC,0 k2"},
       "key lines may hold ENDDOC,0 before the last line without it"},
      {{"BEGINDOC,0", "ENDDOC,0", "ENDDOC,0"},
       {"ENDDOC,0", "ENDDOC,0"},
       "every remaining line holds ENDDOC,0: nothing removed"},
      {{"BEGINDOC,0"}, {}, "begin line last: empty block"},
      {{"BEGINDOC,0", "k1"}, {}, "the only line after the begin line is cut"},
      {{"BEGINDOC,0", "", "k1", "", "x", "ENDDOC,0"},
       {"", "k1", ""},
       "empty lines stay where they are"},
  };
  // The cut on the file's text gives the same lines, whatever line breaks the file uses.
  for (const auto& c : cases) {
    EXPECT_EQ(CutKeyBlock(c.file), c.block) << c.what;
    for (const char* lineBreak : {"\r\n", "\n", "\r"}) {
      std::string text;
      for (const std::string& line : c.file) text += line + lineBreak;
      EXPECT_EQ(util::SplitLines(CutKeyBlockText(text)), c.block) << c.what;
      if (!text.empty()) {
        // Strips the last break so that a final line without a terminator is cut the same way.
        text.resize(text.size() - std::string(lineBreak).size());  // no final line break
        EXPECT_EQ(util::SplitLines(CutKeyBlockText(text)), c.block)
            << c.what << " (no final break)";
      }
    }
  }
  // The text ends at its first NUL byte.
  EXPECT_EQ(util::SplitLines(CutKeyBlockText(std::string("BEGINDOC,0\nk1\nk2\0\nx\nENDDOC,0", 28))),
            Lines{"k1"});
}

TEST(KeyBlockCut, FileWithoutBeginLineFailsAtIndexZero) {
  // None of these lists holds the exact text "BEGINDOC,0", because "BEGINDOC,1" and "BEGINDOC0"
  // differ from it. The empty list fails the same way.
  for (const Lines& file : {Lines{}, Lines{"k1", "ENDDOC,0"}, Lines{"BEGINDOC,1", "BEGINDOC0"}}) {
    try {
      CutKeyBlock(file);
      ADD_FAILURE() << "no failure";
    } catch (const Error& failure) {
      EXPECT_STREQ(failure.what(), "List index out of bounds (0)");
    }
    std::string text;
    for (const std::string& line : file) text += line + "\n";
    // The text form fails as well, but its message is not compared.
    EXPECT_THROW(CutKeyBlockText(text), Error);
  }
}

}  // namespace
}  // namespace korvel::checks
