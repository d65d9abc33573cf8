/*
 * Tests the POSIX store of the machine environment: a file of NAME=value lines that is read and
 * changed in place. A read takes the first assignment of a name. A write replaces that line or
 * appends one, and a delete drops every line of the name, with all other bytes kept. A value is
 * accepted only if both the file's own reader and a sh that sources the file get it back exactly.
 * Every test first stores content through TempDir, then works through one EnvironmentFile bound to
 * dir/environment.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/environment_file.h"
#include "support/temp_dir.h"

namespace korvel::platform::posix {
namespace {

using ::korvel::testing::TempDir;

// file is declared after dir, so it is built with the path of a directory that already exists; the
// file itself exists only once a test calls Store.
class EnvironmentFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir / "environment"; }
  void Store(const std::string& content) const { dir.Write("environment", content); }
  std::string Stored() const { return dir.Read("environment"); }

  TempDir dir;
  EnvironmentFile file{dir / "environment"};
};

TEST_F(EnvironmentFileTest, ReadsTheFirstAssignmentOfAName) {
  struct Case {
    std::string content;
    std::string name;
    bool exists;
    std::string text;
  };
  // Matched quotes at both ends are stripped, while "\"unmatched" and a lone quote are kept whole.
  // A trailing \r is dropped, and leading blanks and "export " are skipped. Names match
  // case-sensitively and exactly, and a line without '=' assigns nothing.
  const std::vector<Case> cases = {
      {"FOO=bar\n", "FOO", true, "bar"},
      {"FOO=a=b\n", "FOO", true, "a=b"},
      {"FOO=\n", "FOO", true, ""},
      {"FOO=\"quoted value\"\n", "FOO", true, "quoted value"},
      {"FOO='single'\n", "FOO", true, "single"},
      {"FOO=\"unmatched\n", "FOO", true, "\"unmatched"},
      {"FOO=\"\n", "FOO", true, "\""},
      {"FOO=crlf\r\n", "FOO", true, "crlf"},
      {"A=1\nFOO=last line", "FOO", true, "last line"},
      {"  \texport FOO=exported\n", "FOO", true, "exported"},
      {"FOO=first\nFOO=second\n", "FOO", true, "first"},
      {"#FOO=comment\n # FOO=comment\n", "FOO", false, ""},
      {"foo=lower\n", "FOO", false, ""},
      {"FOOBAR=longer\nFO=shorter\n", "FOO", false, ""},
      {"FOO\n", "FOO", false, ""},
      {"", "FOO", false, ""},
  };
  for (const Case& c : cases) {
    Store(c.content);
    const MachineEnvironment::StoredValue stored = file.Read(c.name).value();
    EXPECT_EQ(stored.exists, c.exists) << c.content;
    EXPECT_EQ(stored.text, c.text) << c.content;
    // isText holds even when the name is absent, as in the empty-file case.
    EXPECT_TRUE(stored.isText) << c.content;
  }
}

TEST_F(EnvironmentFileTest, ChangesTouchOnlyTheLinesOfTheirName) {
  struct Case {
    const char* what;
    std::string before;
    bool write;  // false: delete
    std::string name;
    std::string value;
    std::string after;
  };
  // Only the first line of a name is rewritten, and later duplicates stay. An exported line loses
  // "export ", and a value with a blank is single-quoted. A missing final break is added before an
  // append but not when that last line itself is replaced. A delete takes the CRLF line and the
  // unterminated last line whole.
  const std::vector<Case> cases = {
      {"append to an empty file", "", true, "FOO", "1", "FOO=1\n"},
      {"append after a last line without break", "# c\nA=1", true, "FOO", "1", "# c\nA=1\nFOO=1\n"},
      {"replace the first line in place, others kept byte for byte",
       "# c\r\nFOO=1\r\n\r\nBAR=x\r\nFOO=3\r\n#FOO=c\n", true, "FOO", "2",
       "# c\r\nFOO=2\r\n\r\nBAR=x\r\nFOO=3\r\n#FOO=c\n"},
      {"replace a last line without break", "A=1\nFOO=old", true, "FOO", "new", "A=1\nFOO=new"},
      {"replace an exported line", "export FOO=1\nB=2\n", true, "FOO", "2", "FOO=2\nB=2\n"},
      {"single quotes around a value with blanks", "A=1\n", true, "FOO", "a b", "A=1\nFOO='a b'\n"},
      {"delete every line of the name, comments kept", "FOO=1\n#FOO=c\nA=2\n\nFOO=3", false, "FOO",
       "", "#FOO=c\nA=2\n\n"},
      {"delete leaves other names and duplicates", "A=1\nA=2\nFOO=x\r\nB=3", false, "FOO", "",
       "A=1\nA=2\nB=3"},
  };
  for (const Case& c : cases) {
    Store(c.before);
    if (c.write) {
      EXPECT_TRUE(file.Write(c.name, c.value).ok()) << c.what;
    } else {
      // A failed delete is not checked here; each case is judged only by the stored bytes.
      platform::IgnoreFailure(file.Delete(c.name));
    }
    EXPECT_EQ(Stored(), c.after) << c.what;
  }
}

// What a shell that sources the file reads for name.
std::string ShellReads(const std::string& path, const std::string& name) {
  // printf %s adds no newline, so the output compares byte for byte with the value.
  const std::string command = "sh -c '. \"" + path + "\"; printf %s \"$" + name + "\"'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  // The marker cannot equal any tested value, so a popen failure shows up as a mismatch.
  if (pipe == nullptr) return "<popen failed>";
  std::string out;
  char buffer[256];
  // Reads in 256-byte chunks until fread returns 0.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

TEST_F(EnvironmentFileTest, WrittenValuesReadBackVerbatimByTheFileAndByAShell) {
  Store("# kept\n");
  // The literal "a\xc3\xa9" "b" is split because \xa9b would read the b as another hex digit.
  for (const std::string value : {"plain", "/opt/hicol/lib", "a^b", "=x=", "a b", "a;b", "a|b",
                                  "a&&b", "(x)", "*", "~", "a:~/x",
                                  "a\xc3\xa9"
                                  "b",
                                  "<in>", "{a,b}", "@x", "100%", "!x"}) {
    ASSERT_TRUE(file.Write("FOO", value).ok()) << value;
    EXPECT_EQ(file.Read("FOO").value().text, value) << value;
    EXPECT_EQ(ShellReads(Path(), "FOO"), value) << value;
  }
  // The comment line at the top survives every write in the loop.
  EXPECT_EQ(Stored().substr(0, 7), "# kept\n");
}

// Names must start with a letter and hold no '=', '#', blanks, '-' or '.'. Refused values carry
// line breaks, NUL, tab, '#', backslash, '$', backquotes, quotes or DEL. Each refusal leaves the
// file exactly as stored.
TEST_F(EnvironmentFileTest, RefusesNamesAndValuesThatReadersWouldNotGetBackVerbatim) {
  Store("A=1\n");
  for (const std::string name : {"", "A=B", "#A", "A B", "A\tB", "A\nB", "1A", "A-B", "A.B"}) {
    EXPECT_TRUE(file.Write(name, "v").failed()) << name;
  }
  for (const std::string& value :
       {std::string("a\nB=2"), std::string("a\rb"), std::string("a\0b", 3), std::string("a\tb"),
        std::string("#hash"), std::string("a #b"), std::string("end\\"), std::string("C:\\lib"),
        std::string("$HOME"), std::string("$(id)"), std::string("`id`"), std::string("@{HOME}"),
        std::string("\"q\""), std::string("it's"), std::string("\x7f")}) {
    EXPECT_TRUE(file.Write("FOO", value).failed()) << value;
  }
  EXPECT_EQ(Stored(), "A=1\n");
}

// Read of a missing file still succeeds with exists false, while Write and Delete fail rather than
// create it.
TEST_F(EnvironmentFileTest, MissingFileIsNeverCreated) {
  EXPECT_FALSE(file.Read("FOO").value().exists);
  EXPECT_TRUE(file.Write("FOO", "1").failed());
  EXPECT_TRUE(file.Delete("FOO").failed());
  EXPECT_FALSE(dir.Exists("environment"));
}

// The 0640 mode survives a write and then a delete, and the directory holds only the file
// afterwards.
TEST_F(EnvironmentFileTest, ReplacementKeepsTheModeAndLeavesNoTemporaryFile) {
  Store("A=1\n");
  ASSERT_EQ(::chmod(Path().c_str(), 0640), 0);
  ASSERT_TRUE(file.Write("FOO", "1").ok());
  ASSERT_TRUE(file.Delete("A").ok());
  struct stat info {};
  ASSERT_EQ(::stat(Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"environment"});
  EXPECT_EQ(Stored(), "FOO=1\n");
}

// Given a file path, OpenMachineEnvironment writes to that very file, appending after its existing
// line.
TEST_F(EnvironmentFileTest, MachineEnvironmentOfASettingIsThatFile) {
  Store("A=1\n");
  const auto machine = OpenMachineEnvironment(Path());
  ASSERT_TRUE(machine->Write("FOO", "bar").ok());
  EXPECT_EQ(Stored(), "A=1\nFOO=bar\n");
  EXPECT_EQ(machine->Read("A").value().text, "1");
}

}  // namespace
}  // namespace korvel::platform::posix
