/*
 * Checks CollectJavaLog, which reads log4j.properties from the directory named by HICOL_LIB_PATH,
 * takes the first appender File setting as a base path, lists that file and its "base.*" siblings
 * newest first, and answers "OK\r\n" followed by their contents, or "ERROR\r\n" with one message.
 * The fixture points HICOL_LIB_PATH at a fresh lib directory and keeps the log files in a separate
 * temporary directory. FakeClock records one pause per listed file, so each test can count how
 * many files were read.
 */
#include "diagnostics/java_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fake_clock.h"
#include "support/fake_process_environment.h"
#include "support/held_open_file.h"
#include "support/system_texts.h"
#include "support/temp_dir.h"

namespace korvel::diagnostics {
namespace {

using ::korvel::testing::FakeClock;
using ::korvel::testing::FakeProcessEnvironment;
using ::korvel::testing::TempDir;

class JavaLogTest : public ::testing::Test {
 protected:
  JavaLogTest() {
    logs.MakeDir("logs");
    // Set before any test body runs, so each test starts from an existing library directory; the
    // failure tests overwrite or erase it.
    environment.values["HICOL_LIB_PATH"] = lib.path();
  }

  void WriteProperties(const std::string& content) { lib.Write("log4j.properties", content); }
  std::string LogBase() const { return logs / "logs/client.log"; }
  // The fourth argument is the pause length: each listed file adds one entry of this value to
  // clock.pauses().
  std::string Collect() { return CollectJavaLog(files, clock, environment, 100); }

  TempDir lib;
  TempDir logs;
  platform::FileSystem& files = platform::NativePlatform().files;
  FakeClock clock;
  FakeProcessEnvironment environment;
};

TEST_F(JavaLogTest, ListsTheBaseLogAndItsRolledOverFilesNewestFirst) {
  // Two File lines: only the first is used, since the listing below comes from logs/ and nothing
  // exists at the second.
  WriteProperties("# log4j\nlog4j.rootLogger=INFO, A2\nlog4j.appender.A2.File=" + LogBase() +
                  "\nlog4j.appender.A2.File=/elsewhere/ignored.log\n");
  const std::string newest = "2024-01-02 08:00:00,000 newest\r\n";
  const std::string equalA = "2024-01-01 12:00:00,500 equal key, lower path\r\n";
  const std::string equalB = "2024-01-01 12:00:00,500 equal key, higher path\r\n";
  const std::string oldest = "2023-12-31 23:59:59,999 oldest\r\n";
  logs.Write("logs/client.log", newest);
  logs.Write("logs/client.log.1", equalA);
  logs.Write("logs/client.log.2", equalB);
  logs.Write("logs/client.log.1.bak", oldest);
  // Not matched by client.log.*, or not plain files.
  for (const char* other : {"logs/client.txt", "logs/client.logx", "logs/other.log",
                            "logs/.client.log.hidden", "logs/client.log.d/inner"}) {
    logs.Write(other, "2099-01-01 00:00:00,000 must not appear\r\n");
  }

  // client.log.1 and client.log.2 share the key 20240101120000500, so the higher path,
  // client.log.2, comes first; client.log.1.bak matches client.log.* and comes last by its oldest
  // stamp.
  EXPECT_EQ(Collect(), "OK\r\n" + newest + equalB + equalA + oldest);
  EXPECT_EQ(clock.pauses(), (std::vector<std::int32_t>{100, 100, 100, 100}));
}

// The log files together may take maxBytes; one byte more of them makes the whole answer
// the open failure of the file that went over, and no partial answer.
TEST_F(JavaLogTest, LogFilesTogetherStayWithinTheCap) {
  WriteProperties("log4j.appender.A2.File=" + LogBase() + "\n");
  // Two such files make 400 bytes: exactly the cap of the first call below, and one byte over the
  // 399 of the second.
  const std::string newer = "2024-01-02 08:00:00,000 " + std::string(176, 'b');  // 200 bytes
  const std::string older = "2024-01-01 08:00:00,000 " + std::string(176, 'a');
  logs.Write("logs/client.log", newer);
  logs.Write("logs/client.log.1", older);
  // The pause is 0 here; the last argument is the byte cap.
  EXPECT_EQ(CollectJavaLog(files, clock, environment, 0, 400), "OK\r\n" + newer + older);
  const std::string over = CollectJavaLog(files, clock, environment, 0, 399);
  // The answer carries no content at all, only the error header and the open failure.
  EXPECT_EQ(over.rfind("ERROR\r\nCannot open file \"" + logs / "logs/client.log", 0), 0u) << over;
  EXPECT_NE(over.find("File too large"), std::string::npos) << over;
}

TEST_F(JavaLogTest, NameOfTheLogSettingIgnoresCaseButNotBlanks) {
  struct Case {
    std::string properties;
    bool listsLog;
  };
  // Only the key's letter case may differ: a blank before or after the key, or a colon instead of
  // '=', leaves the line unmatched.
  const std::vector<Case> cases = {
      {"LOG4J.APPENDER.A2.FILE=" + LogBase() + "\n", true},
      {"log4j.appender.A2.File =" + LogBase() + "\n", false},
      {" log4j.appender.A2.File=" + LogBase() + "\n", false},
      {"log4j.appender.A2.File: " + LogBase() + "\n", false},
      {"log4j.appender.A2.File= " + LogBase() + "\n", false},  // the value is taken as written
  };
  logs.Write("logs/client.log", "2024-01-01 00:00:00,000 line\n");
  for (const Case& c : cases) {
    WriteProperties(c.properties);
    // Cleared for each case, so the count below reflects only this case's listing.
    clock.ClearPauses();
    // Without a matching line the pattern is ".*" in the current directory: nothing but
    // hidden names could match it, so nothing is listed.
    EXPECT_EQ(Collect(), c.listsLog ? "OK\r\n2024-01-01 00:00:00,000 line\n" : "OK\r\n")
        << c.properties;
    // One pause when client.log is listed, none when nothing is.
    EXPECT_EQ(clock.pauses().size(), c.listsLog ? 1u : 0u) << c.properties;
  }
}

// Only the properties file exists and client.log was never written, so the listing is empty: the
// header alone, and no pause.
TEST_F(JavaLogTest, NoMatchingFileAnswersOkAlone) {
  WriteProperties("log4j.appender.A2.File=" + LogBase() + "\n");
  EXPECT_EQ(Collect(), "OK\r\n");
  EXPECT_TRUE(clock.pauses().empty());
}

TEST_F(JavaLogTest, LibraryPathFailuresAnswerWithTheirMessages) {
  // The error answers end without the CRLF that OK answers put after their header.
  const std::string notSet = "ERROR\r\nHICOL_LIB_PATH environment variable not set";
  const std::string noPath =
      "ERROR\r\nHICOL_LIB_PATH environment variable set, but the path does not exist";
  lib.Write("plain-file", "x");
  struct Case {
    std::string value;
    std::string answer;
  };
  // A value of only blanks and line breaks counts as not set, just like an empty one; a file that
  // exists but is not a directory counts as no path.
  const std::vector<Case> cases = {
      {"", notSet},
      {" \t\r\n", notSet},
      {lib / "missing", noPath},
      {lib / "plain-file", noPath},
      {" " + lib.path(), noPath},  // the directory test takes the value untrimmed
  };
  for (const Case& c : cases) {
    environment.values["HICOL_LIB_PATH"] = c.value;
    EXPECT_EQ(Collect(), c.answer) << '"' << c.value << '"';
  }
  // An erased variable answers the same as an empty value.
  environment.values.erase("HICOL_LIB_PATH");
  EXPECT_EQ(Collect(), notSet);
}

TEST_F(JavaLogTest, MissingPropertiesFileAnswersTheOpenFailure) {
  // No properties file was written, so opening it fails; the file name is appended directly
  // because lib.path() already ends in the delimiter.
  const std::string expected = "ERROR\r\nCannot open file \"" + lib.path() +
                               "log4j.properties\". " + testing::MissingFileText();
  ASSERT_EQ(lib.path().back(), platform::kPathDelimiter);
  environment.values["HICOL_LIB_PATH"] = lib.path();  // no second delimiter is added
  EXPECT_EQ(Collect(), expected);
  // Without its trailing delimiter the same file name results, so a delimiter is added only when
  // it is missing.
  std::string withoutDelimiter = lib.path();
  withoutDelimiter.pop_back();
  environment.values["HICOL_LIB_PATH"] = withoutDelimiter;
  EXPECT_EQ(Collect(), expected);
}

TEST_F(JavaLogTest, LogFileLockedByAWriterMakesTheWholeAnswerAnError) {
  WriteProperties("log4j.appender.A2.File=" + LogBase() + "\n");
  logs.Write("logs/client.log", "2024-01-02 00:00:00,000 current\n");
  logs.Write("logs/client.log.1", "2024-01-01 00:00:00,000 rolled\n");
  // The writer holds client.log.1 open during the collection; client.log itself opens fine, yet
  // this one failure replaces all content.
  const testing::HeldOpenFile writer(logs / "logs/client.log.1",
                                     testing::HeldOpenFile::Mode::Writer);
  EXPECT_EQ(Collect(), "ERROR\r\nCannot open file \"" + logs / "logs/client.log.1" + "\". " +
                           testing::HeldFileText());
}

}  // namespace
}  // namespace korvel::diagnostics
