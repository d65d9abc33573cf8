/*
 * Table tests for the text and path helpers: field extraction, cutting at a separator, character
 * replacement, line splitting, name=value lookup, integer parsing and path pieces. Each case pins
 * down an edge such as an out-of-range field number, empty input, an embedded NUL, mixed line
 * breaks, letter case or a 32-bit limit. Failures print the input so the broken row can be found
 * in its table.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include "support/native_path.h"
#include "util/paths.h"

namespace korvel::util {
namespace {

TEST(DelimitedFieldTest, FieldsOfADelimitedLine) {
  struct Case {
    std::string_view text;
    char delimiter;
    int n;
    std::string_view expected;
  };
  // Fields count from 1; zero, a negative number, a number past the last field, an empty field and
  // a NUL delimiter all yield empty, while a text without the delimiter is its own field 1.
  const Case cases[] = {
      {"a,b,,d", ',', 1, "a"},
      {"a,b,,d", ',', 2, "b"},
      {"a,b,,d", ',', 3, ""},
      {"a,b,,d", ',', 4, "d"},
      {"a,b,,d", ',', 5, ""},
      {"a,b,,d", ',', 9, ""},
      {"a,b,,d", ',', 0, ""},
      {"a,b,,d", ',', -1, ""},
      {"", ',', 1, ""},
      {"a,b", '\0', 1, ""},
      {"abc", ',', 1, "abc"},
      {"a,b,", ',', 3, ""},
      {"h1,h2,h3,h4,0103xyz", ',', 5, "0103xyz"},
      {"h1,h2,h3,h4,p,rest", ',', 5, "p"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DelimitedField(c.text, c.delimiter, c.n), c.expected)
        << "text '" << c.text << "' field " << c.n;
  }
}

TEST(TextBeforeTest, CutsAtFirstOccurrenceOnly) {
  EXPECT_EQ(TextBefore("a=b=c", "="), "a");
  EXPECT_EQ(TextBefore("abc", "x"), "abc");
  // An empty separator leaves the text whole rather than cutting at position 0.
  EXPECT_EQ(TextBefore("abc", ""), "abc");
  EXPECT_EQ(TextBefore("aXb", "x"), "aXb");  // letter case counts
}

TEST(ReplaceCharTest, ReplacesEveryOccurrence) {
  EXPECT_EQ(SlashesToBackslashes("C:/a/b/"), "C:\\a\\b\\");
  // Built with a length so the NUL is kept; replacement goes on past it.
  EXPECT_EQ(ReplaceChar(std::string("a\0a", 3), 'a', 'b'), std::string("b\0b", 3));
}

TEST(SplitLinesTest, AnyLineBreakEndsALineAndNulEndsTheText) {
  using Lines = std::vector<std::string>;
  // CR LF is one break, and a lone CR or LF each end a line as well.
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
  // A break at the very end adds no empty line, so "\r\n" alone gives one empty line and "" gives
  // none.
  EXPECT_EQ(SplitLines("a\r\n"), (Lines{"a"}));
  EXPECT_EQ(SplitLines("a\n\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitLines("\r\n"), (Lines{""}));
  EXPECT_EQ(SplitLines(""), Lines{});
  // The NUL ends the text: "b" before it is kept, and "c" and "d" after it are dropped.
  EXPECT_EQ(SplitLines(std::string("a\nb\0c\nd", 7)), (Lines{"a", "b"}));
  EXPECT_EQ(SplitLines("a\n\r"), (Lines{"a", ""}));  // LF then a lone CR: two breaks
}

TEST(ValueOfTest, FirstMatchingNameWithoutTrimming) {
  const std::vector<std::string> lines = {"nothing here", "Key =spaced", "KEY= one", "key=two",
                                          "=empty name"};
  // Names match without regard to case but with spaces kept, and the first match wins. "KEY= one"
  // therefore beats "key=two", and its value keeps the leading space.
  EXPECT_EQ(ValueOf(lines, "key"), " one");
  EXPECT_EQ(ValueOf(lines, "Key "), "spaced");
  EXPECT_EQ(ValueOf(lines, "missing"), "");
  // An empty name matches a line that starts with "=".
  EXPECT_EQ(ValueOf(lines, ""), "empty name");
}

TEST(ParseIntegerTest, DecimalAndHexadecimalForms) {
  struct Case {
    std::string_view text;
    std::optional<std::int32_t> expected;
  };
  // Leading spaces and one sign are allowed, and hex is marked by $, x, X, 0x or 0X with digits in
  // either case. Hex keeps its 32 bits as they stand, so $FFFFFFFF is -1, while decimal must fit
  // int32. Trailing or embedded whitespace, a tab, a doubled sign and a prefix without digits are
  // rejected.
  const Case cases[] = {
      {"250", 250},
      {" 250", 250},
      {"   -7", -7},
      {"+12", 12},
      {"$FA", 250},
      {"xfa", 250},
      {"XFA", 250},
      {"0xFa", 250},
      {"0X10", 16},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"$123456789", std::nullopt},  // needs more than eight hex digits
      {"$100000000", std::nullopt},
      {"$0000000FA", 250},  // leading zeros beyond eight digits still fit
      {"0x0000000041", 65},
      {" -0012", -12},
      {"-2147483649", std::nullopt},
      {"6 5", std::nullopt},
      {"--65", std::nullopt},
      {"$4G", std::nullopt},
      {"-ERR Faulty key parameter 1", std::nullopt},
      {"250 ", std::nullopt},
      {"\t250", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"abc", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"- 5", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text), c.expected) << "'" << c.text << "'";
}

TEST(PathsTest, ChangeFileExtReplacesFromTheLastDotOfTheName) {
  const auto P = testing::NativePath;  // the paths below with the native delimiter
  // Only the part from the last dot of the file name is replaced, and the new extension is used as
  // given, so ".HLF" becomes ".hlq".
  EXPECT_EQ(ChangeFileExt(P("/l/A.B.hlf"), ".hlq"), P("/l/A.B.hlq"));
  EXPECT_EQ(ChangeFileExt("X.HLF", ".hlq"), "X.hlq");
  EXPECT_EQ(ChangeFileExt(P("/l.d/name"), ".hlq"), P("/l.d/name.hlq"));  // a dot in a directory
  // A name that is only ".hlf" counts as all extension.
  EXPECT_EQ(ChangeFileExt(P("/l/.hlf"), ".hlq"), P("/l/.hlq"));
  // DirectoryPart keeps the trailing delimiter and is empty for a bare name.
  EXPECT_EQ(DirectoryPart(P("/a/b/c.txt")), P("/a/b/"));
  EXPECT_EQ(FileNamePart(P("/a/b/c.txt")), "c.txt");
  EXPECT_EQ(DirectoryPart("c.txt"), "");
  EXPECT_EQ(WithTrailingDelimiter(P("/a")), P("/a/"));
  EXPECT_EQ(WithTrailingDelimiter(P("/a/")), P("/a/"));
  // An empty path becomes the delimiter alone.
  EXPECT_EQ(WithTrailingDelimiter(""), P("/"));
}

TEST(Unsigned32Test, RoundTripsDecimalText) {
  EXPECT_EQ(DecimalText(4294967295u), "4294967295");
  // The full uint32 range parses; one past it, a minus sign and empty text give nullopt.
  EXPECT_EQ(ParseUnsigned32("4294967295"), 4294967295u);
  EXPECT_EQ(ParseUnsigned32("4294967296"), std::nullopt);
  EXPECT_EQ(ParseUnsigned32("-1"), std::nullopt);
  EXPECT_EQ(ParseUnsigned32(""), std::nullopt);
}

}  // namespace
}  // namespace korvel::util
