// The command line that starts a child, against the system's own parser of command lines.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/command_line.h"

namespace korvel::platform::win32 {
namespace {

// The arguments a child gets back from the line, by CommandLineToArgvW (the rules of the C
// runtime), program included.
std::vector<std::string> Parsed(const std::string& line) {
  // The first call only measures; with length -1 the count includes the terminating NUL, which the
  // wide string therefore holds as its last character.
  const int wide = ::MultiByteToWideChar(CP_ACP, 0, line.c_str(), -1, nullptr, 0);
  std::wstring wideLine(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, line.c_str(), -1, wideLine.data(), wide);
  int count = 0;
  // Splits the line into arguments, the program name first; the array is a single block, freed by
  // LocalFree.
  LPWSTR* arguments = ::CommandLineToArgvW(wideLine.c_str(), &count);
  std::vector<std::string> parsed;
  for (int i = 0; i < count; ++i) {
    const int size =
        ::WideCharToMultiByte(CP_ACP, 0, arguments[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, arguments[i], -1, text.data(), size, nullptr, nullptr);
    text.pop_back();  // the NUL
    parsed.push_back(text);
  }
  ::LocalFree(arguments);
  return parsed;
}

TEST(CommandLineTest, TheChildCommandLineHasTheFormTheChildExpects) {
  // The program path is always quoted, while arguments without blanks stay bare, even one ending
  // in a backslash.
  EXPECT_EQ(BuildCommandLine("C:\\svc\\tarnex.exe", {"C:\\l\\X.hlt", "C:\\r\\", "/k"}),
            "\"C:\\svc\\tarnex.exe\" \"C:\\l\\X.hlt\" C:\\r\\ /k");
}

TEST(CommandLineTest, EveryArgumentComesBackWhole) {
  const std::vector<std::vector<std::string>> cases = {
      {"C:\\l\\X.hlt", "C:\\r\\", "/k"},
      {"C:\\link dir\\a b.hlt", "C:\\response dir\\", "/k"},
      {"", "two  blanks", "\ttab"},
      {"say \"hi\"", "\"", "back\\\\slashes\\", "\\\"mixed\\\\\""},
      {"50% & (odd) ^ | <name>", "'single'", "-dash"},
  };
  for (const auto& arguments : cases) {
    const std::string program = "C:\\Program Files\\svc\\tarnex.exe";
    std::vector<std::string> expected = {program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    const std::string line = BuildCommandLine(program, arguments);
    EXPECT_EQ(Parsed(line), expected) << line;
  }
}

// A quoted argument ending in a backslash gets that backslash doubled, since the parser halves
// backslashes that precede a quote; so "C:\my dir\" is written with two before the closing quote.
// An empty argument becomes a pair of quotes, and an inner quote is escaped with a backslash. A
// file path like C:\f.txt is quoted even though it holds no blank.
TEST(CommandLineTest, QuotesOnlyWhereNeededOrForPathsThatDoNotEndInADelimiter) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  const Case cases[] = {
      {"/k", "/k"},
      {"plain", "plain"},
      {"C:\\r\\", "C:\\r\\"},
      {"C:\\f.txt", "\"C:\\f.txt\""},
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"", "\"\""},
      {"a\"b", "\"a\\\"b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteArgument(c.argument), c.quoted) << c.argument;
}

}  // namespace
}  // namespace korvel::platform::win32
