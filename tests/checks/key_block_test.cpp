#include "checks/key_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/error.h"

namespace korvel::checks {
namespace {

using Lines = std::vector<std::string>;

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
  for (const auto& c : cases) EXPECT_EQ(CutKeyBlock(c.file), c.block) << c.what;
}

TEST(KeyBlockCut, FileWithoutBeginLineFailsAtIndexZero) {
  for (const Lines& file : {Lines{}, Lines{"k1", "ENDDOC,0"}, Lines{"BEGINDOC,1", "BEGINDOC0"}}) {
    try {
      CutKeyBlock(file);
      ADD_FAILURE() << "no failure";
    } catch (const Error& failure) {
      EXPECT_STREQ(failure.what(), "List index out of bounds (0)");
    }
  }
}

}  // namespace
}  // namespace korvel::checks
