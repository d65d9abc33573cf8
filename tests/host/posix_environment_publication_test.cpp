/*
 * Runs ApplyEnvironmentEntries and SetSystemEnvironmentVariable against the real POSIX environment
 * file, kept in a temporary directory, and against the service's own process environment. Each
 * test starts from a file holding a comment and a PATH line, applies settings lines, then reads
 * the file text back and checks the process variables with getenv. CountingMachineEnvironment
 * passes reads, writes and deletes to the file store, counting writes and deletes so a test can
 * tell an unchanged value from a rewrite, and it can make chosen names read back as a non-text
 * value. Process variables persist for the whole test process, so each test uses its own
 * KORVEL_PUB_ names or unsets them first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/environment_publication.h"
#include "platform/posix/posix_backend.h"
#include "platform/posix/posix_process_environment.h"
#include "support/temp_dir.h"
#include "util/error.h"

namespace korvel::host {
namespace {

using ::korvel::testing::TempDir;

// The real environment file, counting what is asked of it; names listed in numberTyped read
// as stored values of a type that is not text.
class CountingMachineEnvironment final : public platform::MachineEnvironment {
 public:
  explicit CountingMachineEnvironment(const std::string& path)
      : store_(platform::posix::MakeEnvironmentFile(path)) {}

  // A name in numberTyped never reaches the file on reading; every other read goes straight to the
  // store.
  platform::Result<StoredValue> Read(const std::string& name) override {
    if (numberTyped.count(name) != 0) return StoredValue{true, false, "\x01"};
    return store_->Read(name);
  }
  // Counted before the store is asked, so a failed write counts too.
  platform::Status Write(const std::string& name, const std::string& value) override {
    ++writes;
    return store_->Write(name, value);
  }
  platform::Status Delete(const std::string& name) override {
    ++deletes;
    return store_->Delete(name);
  }

  int writes = 0;
  int deletes = 0;
  std::set<std::string> numberTyped;

 private:
  std::unique_ptr<platform::MachineEnvironment> store_;
};

// The process variable as the service's own environment holds it; nullptr when unset.
const char* ProcessValue(const char* name) { return std::getenv(name); }

class EnvironmentPublicationTest : public ::testing::Test {
 protected:
  // Every test compares the file against this starting text; a test that needs other content
  // rewrites the file itself.
  EnvironmentPublicationTest() { dir.Write("environment", "# machine-wide\nPATH=/usr/bin\n"); }

  void Apply(const std::vector<std::string>& lines) {
    ApplyEnvironmentEntries(lines, machine, process);
  }
  std::string StoredFile() const { return dir.Read("environment"); }
  // Returns what() of the Error the apply raises; when nothing is raised, the test is marked
  // failed and the empty text is returned.
  std::string ApplyFailure(const std::vector<std::string>& lines) {
    try {
      Apply(lines);
    } catch (const Error& failure) {
      return failure.what();
    }
    ADD_FAILURE() << "no failure raised";
    return {};
  }

  TempDir dir;
  // Declared after dir because members are built in declaration order, so the temporary directory
  // exists before its path is taken here.
  CountingMachineEnvironment machine{dir / "environment"};
  platform::posix::PosixProcessEnvironment process;
};

// The LINKFILEDIR line is no ENV- entry and is skipped; spaces around the name and the value are
// trimmed, so " KORVEL_PUB_FOO ^ bar " is stored as KORVEL_PUB_FOO=bar, appended after the
// existing lines.
TEST_F(EnvironmentPublicationTest, FirstStartWritesAndBroadcastsOnceNextStartWritesNothing) {
  const std::vector<std::string> settings = {
      "LINKFILEDIR=/srv/link",
      "ENV-LIB=KORVEL_PUB_LIB^/opt/hicol/lib",
      "ENV-FOO= KORVEL_PUB_FOO ^ bar ",
  };
  Apply(settings);
  EXPECT_EQ(StoredFile(),
            "# machine-wide\nPATH=/usr/bin\nKORVEL_PUB_LIB=/opt/hicol/lib\nKORVEL_PUB_FOO=bar\n");
  EXPECT_EQ(machine.writes, 2);
  EXPECT_STREQ(ProcessValue("KORVEL_PUB_LIB"), "/opt/hicol/lib");
  EXPECT_STREQ(ProcessValue("KORVEL_PUB_FOO"), "bar");

  // Next start: the stored values already match; the process variables are set regardless.
  ::setenv("KORVEL_PUB_LIB", "stale", 1);
  Apply(settings);
  EXPECT_EQ(machine.writes, 2);
  EXPECT_STREQ(ProcessValue("KORVEL_PUB_LIB"), "/opt/hicol/lib");
}

// The line splits at its first caret only, so a later caret or an equals sign stays in the value;
// the ENV- prefix is matched without regard to case after leading whitespace and may have nothing
// after the hyphen, but a letter before it, a missing hyphen or a missing equals sign means no
// entry.
TEST_F(EnvironmentPublicationTest, EntriesAreRecognisedAndSplitAsWritten) {
  struct Case {
    std::string line;
    std::string storedLine;  // empty: the entry is not applied
  };
  const std::vector<Case> cases = {
      {"ENV-X=KORVEL_PUB_S^a^b", "KORVEL_PUB_S=a^b"},
      {"ENV-X=KORVEL_PUB_S^a=b", "KORVEL_PUB_S=a=b"},
      {"  env-x=KORVEL_PUB_S^lower", "KORVEL_PUB_S=lower"},
      {"\tENV-=KORVEL_PUB_S^bare-prefix", "KORVEL_PUB_S=bare-prefix"},
      {"XENV-X=KORVEL_PUB_S^v", ""},
      {"ENVX=KORVEL_PUB_S^v", ""},
      {"ENV-X KORVEL_PUB_S^v", ""},  // no "=": no name, no entry
  };
  for (const Case& c : cases) {
    dir.Write("environment", "A=1\n");
    ::unsetenv("KORVEL_PUB_S");
    Apply({c.line});
    if (c.storedLine.empty()) {
      EXPECT_EQ(StoredFile(), "A=1\n") << c.line;
      EXPECT_EQ(ProcessValue("KORVEL_PUB_S"), nullptr) << c.line;
    } else {
      EXPECT_EQ(StoredFile(), "A=1\n" + c.storedLine + "\n") << c.line;
      // substr(13) skips "KORVEL_PUB_S=", which is 13 characters, leaving the value the process
      // variable must hold.
      EXPECT_STREQ(ProcessValue("KORVEL_PUB_S"), c.storedLine.substr(13).c_str()) << c.line;
    }
  }
}

// Both stored lines named KORVEL_PUB_D go with one delete request, leaving only OTHER=1.
TEST_F(EnvironmentPublicationTest, EmptyValueDeletesTheStoredValue) {
  dir.Write("environment", "KORVEL_PUB_D=old\nOTHER=1\nKORVEL_PUB_D=older\n");
  ::setenv("KORVEL_PUB_D", "old", 1);
  Apply({"ENV-D=KORVEL_PUB_D^"});
  EXPECT_EQ(StoredFile(), "OTHER=1\n");
  EXPECT_EQ(machine.deletes, 1);
  EXPECT_STREQ(ProcessValue("KORVEL_PUB_D"), "");  // set to the empty text, not removed

  // Nothing stored under the name: nothing to delete.
  Apply({"ENV-D=KORVEL_PUB_D^  "});
  EXPECT_EQ(machine.deletes, 1);
  EXPECT_EQ(StoredFile(), "OTHER=1\n");
}

// Each line is applied in turn, so there are two writes, yet the file ends with a single line
// holding the later value.
TEST_F(EnvironmentPublicationTest, RepeatedNameAppliesEveryLineInOrder) {
  Apply({"ENV-1=KORVEL_PUB_T^1", "ENV-2=KORVEL_PUB_T^2"});
  EXPECT_EQ(StoredFile(), "# machine-wide\nPATH=/usr/bin\nKORVEL_PUB_T=2\n");
  EXPECT_EQ(machine.writes, 2);
  EXPECT_STREQ(ProcessValue("KORVEL_PUB_T"), "2");
}

// A stored value in double quotes counts as equal to the same text unquoted, so nothing is written
// and the quotes stay.
TEST_F(EnvironmentPublicationTest, EqualStoredValueInQuotesIsNotRewritten) {
  dir.Write("environment", "KORVEL_PUB_Q=\"same\"\n");
  Apply({"ENV-Q=KORVEL_PUB_Q^same"});
  EXPECT_EQ(machine.writes, 0);
  EXPECT_EQ(StoredFile(), "KORVEL_PUB_Q=\"same\"\n");
  EXPECT_STREQ(ProcessValue("KORVEL_PUB_Q"), "same");
}

// Each bad line fails its own entry: an empty or blank name, no caret, nothing after the equals
// sign, a name containing an equals sign, or a stored value that is not text. The entry before it
// stays written and the entry after it is never applied.
TEST_F(EnvironmentPublicationTest, FailureStopsAtTheEntryKeepingEarlierOnes) {
  struct Case {
    std::string badLine;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"ENV-E=^value", "System Error.  Code: 22.\r\nInvalid argument"},
      {"ENV-E= ^value", "System Error.  Code: 22.\r\nInvalid argument"},
      {"ENV-E=no caret", "System Error.  Code: 22.\r\nInvalid argument"},
      {"ENV-E=", "System Error.  Code: 22.\r\nInvalid argument"},
      {"ENV-E=KORVEL=PUB^value", "Failed to set data for 'KORVEL=PUB'"},
      {"ENV-E=KORVEL_PUB_NUM^2", "Invalid data type for 'KORVEL_PUB_NUM'"},
  };
  machine.numberTyped.insert("KORVEL_PUB_NUM");
  for (const Case& c : cases) {
    dir.Write("environment", "A=1\n");
    ::unsetenv("KORVEL_PUB_LATE");
    EXPECT_EQ(
        ApplyFailure({"ENV-1=KORVEL_PUB_EARLY^" + c.badLine, c.badLine, "ENV-3=KORVEL_PUB_LATE^3"}),
        c.message)
        << c.badLine;
    // The first entry's value is the bad line itself; when it holds a space the file keeps it in
    // single quotes, so "ENV-E=no caret" is stored as 'ENV-E=no caret'.
    const bool plain = c.badLine.find(' ') == std::string::npos;
    EXPECT_EQ(StoredFile(), "A=1\nKORVEL_PUB_EARLY=" + std::string(plain ? "" : "'") + c.badLine +
                                (plain ? "" : "'") + "\n")
        << c.badLine;
    EXPECT_EQ(ProcessValue("KORVEL_PUB_LATE"), nullptr) << c.badLine;
  }
}

// A line break in the value is refused with the set-data message before any write, so the file
// keeps its starting text and the process variable stays unset.
TEST_F(EnvironmentPublicationTest, ValueWithLineBreakIsRefusedBeforeAnythingIsWritten) {
  ::unsetenv("KORVEL_PUB_NL");
  for (const std::string value : {"a\nEVIL=1", "a\rb"}) {
    try {
      SetSystemEnvironmentVariable(machine, process, "KORVEL_PUB_NL", value);
      ADD_FAILURE() << "no failure raised";
    } catch (const Error& failure) {
      EXPECT_STREQ(failure.what(), "Failed to set data for 'KORVEL_PUB_NL'");
    }
  }
  EXPECT_EQ(machine.writes, 0);
  EXPECT_EQ(StoredFile(), "# machine-wide\nPATH=/usr/bin\n");
  EXPECT_EQ(ProcessValue("KORVEL_PUB_NL"), nullptr);
}

// Values that the file's readers would not get back verbatim (a sourcing shell runs "$(...)"
// and backquotes; pam_env and others take "#" as a comment and a trailing backslash as a line
// join) fail with the store's failure text and leave the file as it was.
TEST_F(EnvironmentPublicationTest, ValueTheFileCannotKeepVerbatimFailsToSet) {
  // "$HOME" is refused as well, since a shell sourcing the file would expand it.
  for (const std::string value : {"$(id)", "`id`", "a#b", "end\\", "$HOME"}) {
    try {
      SetSystemEnvironmentVariable(machine, process, "KORVEL_PUB_Q", value);
      ADD_FAILURE() << "no failure raised for " << value;
    } catch (const Error& failure) {
      EXPECT_STREQ(failure.what(), "Failed to set data for 'KORVEL_PUB_Q'") << value;
    }
  }
  EXPECT_EQ(StoredFile(), "# machine-wide\nPATH=/usr/bin\n");
}

// A store whose file does not exist fails the write with the set-data message rather than creating
// the file.
TEST_F(EnvironmentPublicationTest, MissingStoreFailsTheWriteAndIsNotCreated) {
  CountingMachineEnvironment missing(dir / "absent");
  try {
    ApplyEnvironmentEntries({"ENV-M=KORVEL_PUB_M^v"}, missing, process);
    ADD_FAILURE() << "no failure raised";
  } catch (const Error& failure) {
    EXPECT_STREQ(failure.what(), "Failed to set data for 'KORVEL_PUB_M'");
  }
  EXPECT_FALSE(dir.Exists("absent"));
}

}  // namespace
}  // namespace korvel::host
