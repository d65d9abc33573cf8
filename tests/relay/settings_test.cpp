/*
 * Checks the readers of the settings: ReadWorkerSettings turns lines into the numbers and flags of
 * WorkerSettings, ReadDirectoryPairs into link and response directory pairs, SettingsLines splits
 * file text into lines, and SettingsPath derives the settings file name. Most tests build their
 * lines with the Lines helper and rebuild paths through NativePath, so the expected paths carry
 * the platform's delimiter. Keys are matched without case, the first of repeated keys counts, and
 * values that fail to read keep their defaults.
 */
#include "relay/settings.h"

#include <gtest/gtest.h>

#include "support/native_path.h"
#include "util/text.h"

namespace korvel::relay {
namespace {

using testing::NativePath;

// Lines are written with "|" between them so each case fits one table row.
std::vector<std::string> Lines(std::string_view text) {
  // Splits at each "|". For example, "A|B" gives "A" and "B", "A|" gives "A" and an empty line,
  // and an empty text gives one empty line. The loop condition start <= size is what lets the last
  // empty piece through.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t bar = text.find('|', start);
    // When no bar is left, npos as the length takes the rest of the text.
    lines.emplace_back(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return lines;
}

TEST(SettingsTest, DefaultsOfAnEmptyFile) {
  // An empty list still yields one pair. Its unset directories read as the bare delimiter, and
  // each control directory is the directory plus "control/".
  const WorkerSettings settings = ReadWorkerSettings({});
  EXPECT_EQ(settings.filesPerCycle, 32);
  EXPECT_EQ(settings.fileInterval, 500);
  EXPECT_TRUE(settings.useControlFile);
  EXPECT_FALSE(settings.keepHlf);
  EXPECT_EQ(settings.scanPause, 100);
  EXPECT_EQ(settings.stepPause, 100);
  EXPECT_EQ(settings.childTimeout, 300000);
  EXPECT_FALSE(settings.wakeOnChange);
  const auto pairs = ReadDirectoryPairs({});
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].linkDir, NativePath("/"));
  EXPECT_EQ(pairs[0].responseDir, NativePath("/"));
  EXPECT_EQ(pairs[0].linkControlDir, NativePath("/control/"));
  EXPECT_EQ(pairs[0].responseControlDir, NativePath("/control/"));
}

TEST(SettingsTest, NumbersAndFlags) {
  struct Case {
    std::string_view lines;
    std::int32_t fileInterval;
    std::int32_t filesPerCycle;
    bool useControlFile;
    bool keepHlf;
  };
  // A blank after "=" is allowed for numbers, but a blank at the end or before "=" is not. "$FA"
  // is hexadecimal 250, while "$1000000FA" overflows 32 bits and keeps 500. Negative and zero
  // values are taken as written. USECONTROLFILE is only read with its "*". With the star, an empty
  // value keeps the default of on, a value starting with a blank reads as off even for " Y", and
  // "true" reads as on. For KEEPHLF, "1" is not a yes.
  const Case cases[] = {
      {"FILEINTERVAL= 250", 250, 32, true, false},
      {"FILEINTERVAL=250 ", 500, 32, true, false},
      {"FILEINTERVAL=$FA", 250, 32, true, false},
      {"FILEINTERVAL=$0000000FA", 250, 32, true, false},
      {"FILEINTERVAL=$1000000FA", 500, 32, true, false},
      {"FILEINTERVAL =250", 500, 32, true, false},
      {"FILEINTERVAL=100|FILEINTERVAL=900", 100, 32, true, false},
      {"fileinterval=-5", -5, 32, true, false},
      {"FILESPERCYCLE=abc", 500, 32, true, false},
      {"FILESPERCYCLE=", 500, 32, true, false},
      {"FILESPERCYCLE=-1", 500, -1, true, false},
      {"FILESPERCYCLE=0", 500, 0, true, false},
      {"USECONTROLFILE*=no", 500, 32, false, false},
      {"USECONTROLFILE*=", 500, 32, true, false},
      {"USECONTROLFILE=N", 500, 32, true, false},
      {"USECONTROLFILE*= N", 500, 32, false, false},
      {"USECONTROLFILE*= Y", 500, 32, false, false},
      {"usecontrolfile*=true", 500, 32, true, false},
      {"KEEPHLF=true", 500, 32, true, true},
      {"KEEPHLF=Yes", 500, 32, true, true},
      {"KEEPHLF=y", 500, 32, true, true},
      {"KEEPHLF=1", 500, 32, true, false},
      {"KEEPHLF=false", 500, 32, true, false},
  };
  for (const auto& c : cases) {
    const WorkerSettings s = ReadWorkerSettings(Lines(c.lines));
    EXPECT_EQ(s.fileInterval, c.fileInterval) << c.lines;
    EXPECT_EQ(s.filesPerCycle, c.filesPerCycle) << c.lines;
    EXPECT_EQ(s.useControlFile, c.useControlFile) << c.lines;
    EXPECT_EQ(s.keepHlf, c.keepHlf) << c.lines;
  }
}

TEST(SettingsTest, OptionalPacingKeys) {
  // ENVSTORE is trimmed of blanks at both ends.
  const WorkerSettings s =
      ReadWorkerSettings(Lines("SCANPAUSE=0|STEPPAUSE=5|CHILDTIMEOUT=2000|ENVSTORE= /tmp/env "));
  EXPECT_EQ(s.scanPause, 0);
  EXPECT_EQ(s.stepPause, 5);
  EXPECT_EQ(s.childTimeout, 2000);
  EXPECT_EQ(s.environmentStore, "/tmp/env");
}

TEST(SettingsTest, WakeOnChangeIsOnForYOrTOnly) {
  // Only a value whose first letter is Y or T, in either case, turns this on. A leading blank, "1"
  // or an empty value leaves it off.
  for (const char* on : {"WAKEONCHANGE=Y", "wakeonchange=true", "WAKEONCHANGE=t"}) {
    EXPECT_TRUE(ReadWorkerSettings(Lines(on)).wakeOnChange) << on;
  }
  for (const char* off :
       {"WAKEONCHANGE=", "WAKEONCHANGE=1", "WAKEONCHANGE= Y", "WAKEONCHANGE=no"}) {
    EXPECT_FALSE(ReadWorkerSettings(Lines(off)).wakeOnChange) << off;
  }
}

TEST(SettingsTest, DirectoryPairs) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string_view lines;
    Pairs expected;
  };
  // Values are trimmed and given a trailing delimiter, and suffixes match without case. Suffixed
  // pairs follow the order in which their LINKFILEDIR first appears, so Z comes before A. A bare
  // "." suffix is a pair of its own. A response line with no link line makes no pair, and a link
  // line alone gets the bare delimiter as its response.
  const Case cases[] = {
      {"LINKFILEDIR=  /srv/link  |RESPONSEDIR=/srv/resp/", {{"/srv/link/", "/srv/resp/"}}},
      {"linkfiledir.b=/d/b|RESPONSEDIR.B=/e/b", {{"/", "/"}, {"/d/b/", "/e/b/"}}},
      {"LINKFILEDIR.Z=/d/z|LINKFILEDIR.A=/d/a|RESPONSEDIR.A=/e/a|RESPONSEDIR.Z=/e/z",
       {{"/", "/"}, {"/d/z/", "/e/z/"}, {"/d/a/", "/e/a/"}}},
      {"LINKFILEDIR.=/d/x|RESPONSEDIR.=/e/x", {{"/", "/"}, {"/d/x/", "/e/x/"}}},
      {"RESPONSEDIR.Q=/e/q", {{"/", "/"}}},
      {"LINKFILEDIR.Q=/d/q", {{"/", "/"}, {"/d/q/", "/"}}},
      {"LINKFILEDIR.A =/d/a|RESPONSEDIR.A=/e/a|RESPONSEDIR.A =/e/a2",
       {{"/", "/"}, {"/d/a/", "/e/a2/"}}},
      {"LINKFILEDIR.x=/d/1|LINKFILEDIR.X=/d/2|RESPONSEDIR.X=/e/1",
       {{"/", "/"}, {"/d/1/", "/e/1/"}}},
  };
  for (const auto& c : cases) {
    Pairs actual;
    // The paths of the table with the native delimiter.
    Pairs expected;
    for (const auto& [link, response] : c.expected) {
      expected.emplace_back(NativePath(link), NativePath(response));
    }
    // NativePath is applied to the whole line text, keys included.
    for (const auto& pair : ReadDirectoryPairs(Lines(NativePath(c.lines)))) {
      actual.emplace_back(pair.linkDir, pair.responseDir);
      EXPECT_EQ(pair.linkControlDir, pair.linkDir + NativePath("control/"));
      EXPECT_EQ(pair.responseControlDir, pair.responseDir + NativePath("control/"));
    }
    EXPECT_EQ(actual, expected) << c.lines;
  }
}

TEST(SettingsTest, BadInputIsReadByTheSameRules) {
  // The control bytes after the link path are trimmed. A byte-order mark in front of RESPONSEDIR
  // makes that key unknown, so the response stays the bare delimiter.
  const std::string binary = "LINKFILEDIR=/l\x01\x02|\xef\xbb\xbfRESPONSEDIR=/r";
  const auto pairs = ReadDirectoryPairs(Lines(NativePath(binary)));
  EXPECT_EQ(pairs[0].linkDir, NativePath("/l/"));    // trailing control bytes are trimmed
  EXPECT_EQ(pairs[0].responseDir, NativePath("/"));  // a byte-order mark belongs to the name
  std::vector<std::string> many;
  // 5000 lines carry only 100 distinct suffixes, giving 100 pairs plus the unsuffixed one, 101 in
  // all. A million sevens overflow, so FILEINTERVAL keeps 500.
  for (int i = 0; i < 5000; ++i) many.push_back("LINKFILEDIR." + std::to_string(i % 100) + "=/x");
  many.push_back("FILEINTERVAL=" + std::string(1 << 20, '7'));
  EXPECT_EQ(ReadDirectoryPairs(many).size(), 101u);
  EXPECT_EQ(ReadWorkerSettings(many).fileInterval, 500);
}

TEST(SettingsTest, AByteOrderMarkAtTheStartIsSkippedAndNowhereElse) {
  // A CRLF at the end adds no empty third line.
  const std::vector<std::string> lines =
      SettingsLines("\xEF\xBB\xBFLINKFILEDIR=" + NativePath("/l") + "\r\nFILEINTERVAL=7\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "LINKFILEDIR=" + NativePath("/l"));
  EXPECT_EQ(ReadWorkerSettings(lines).fileInterval, 7);
  EXPECT_EQ(ReadDirectoryPairs(lines)[0].linkDir, NativePath("/l/"));
  // Only a mark at the very start is skipped; one further on belongs to its line.
  EXPECT_EQ(SettingsLines("A=1\n\xEF\xBB\xBF"
                          "B=2")[1],
            "\xEF\xBB\xBF"
            "B=2");
  // A partial mark of two bytes is not skipped and stays in the line.
  EXPECT_EQ(SettingsLines("\xEF\xBB").front(), "\xEF\xBB");
}

TEST(SettingsTest, LogRequestsIsAFlagThatIsOffByDefault) {
  EXPECT_FALSE(ReadWorkerSettings({}).logRequests);
  // The same flag words work as for KEEPHLF, and "1" or a leading blank stays off.
  EXPECT_TRUE(ReadWorkerSettings(Lines("LOGREQUESTS=yes")).logRequests);
  EXPECT_TRUE(ReadWorkerSettings(Lines("logrequests=True")).logRequests);
  EXPECT_FALSE(ReadWorkerSettings(Lines("LOGREQUESTS=1")).logRequests);
  EXPECT_FALSE(ReadWorkerSettings(Lines("LOGREQUESTS= Y")).logRequests);
}

TEST(SettingsTest, SettingsPathReplacesTheExtension) {
  EXPECT_EQ(SettingsPath(NativePath("/opt/k/korvelholsvc")), NativePath("/opt/k/korvelholsvc.inf"));
  // A dot in a directory name is not taken as the extension, and a name without an extension gets
  // ".inf" added.
  EXPECT_EQ(SettingsPath(NativePath("/opt/k.d/svc.exe")), NativePath("/opt/k.d/svc.inf"));
}

// Read caps: positive numbers only; anything else keeps the safe default.
TEST(SettingsTest, ReadCapsTakePositiveValuesAndDefaultOtherwise) {
  const WorkerSettings defaults = ReadWorkerSettings({});
  // The defaults are 16 MiB for requests and logs and 64 KiB for responses. Hexadecimal values are
  // read, while zero, a negative value or a unit suffix like "16M" keeps the default.
  EXPECT_EQ(defaults.maxRequestBytes, 16u * 1024 * 1024);
  EXPECT_EQ(defaults.maxLogBytes, 16u * 1024 * 1024);
  EXPECT_EQ(defaults.maxResponseBytes, 64u * 1024);
  const WorkerSettings set =
      ReadWorkerSettings({"MAXREQUESTBYTES=$100000", "maxlogbytes=1000", "MAXRESPONSEBYTES=0"});
  EXPECT_EQ(set.maxRequestBytes, 0x100000u);
  EXPECT_EQ(set.maxLogBytes, 1000u);
  EXPECT_EQ(set.maxResponseBytes, defaults.maxResponseBytes);
  EXPECT_EQ(ReadWorkerSettings({"MAXREQUESTBYTES=-1"}).maxRequestBytes, defaults.maxRequestBytes);
  EXPECT_EQ(ReadWorkerSettings({"MAXREQUESTBYTES=16M"}).maxRequestBytes, defaults.maxRequestBytes);
}

}  // namespace
}  // namespace korvel::relay
