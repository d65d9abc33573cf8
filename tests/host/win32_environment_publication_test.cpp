// Environment entries published to the registry and the process environment, on a registry
// key of the test's own under HKEY_CURRENT_USER.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "host/environment_publication.h"
#include "platform/platform.h"
#include "util/error.h"

namespace korvel::host {
namespace {

// The real registry store, counting writes and deletions (each of which the store announces
// to running programs itself).
class CountingStore final : public platform::MachineEnvironment {
 public:
  // Opens the store on the registry path it is given and keeps sole ownership of it. Every
  // override below forwards to that store.
  explicit CountingStore(const std::string& setting)
      : store_(platform::OpenMachineEnvironment(setting)) {}
  // Reads are forwarded without counting, so the tests' Stored and exists checks never change the
  // counts.
  platform::Result<StoredValue> Read(const std::string& name) override {
    return store_->Read(name);
  }
  // The count goes up before the store is called, so a write the store refuses still counts. A
  // count that stays put therefore shows that the write was never attempted.
  platform::Status Write(const std::string& name, const std::string& value) override {
    ++writes;
    return store_->Write(name, value);
  }
  platform::Status Delete(const std::string& name) override {
    ++deletions;
    return store_->Delete(name);
  }

  // These are public so a test can read them, and reset them between cases as the failure test
  // does before each one.
  int writes = 0;
  int deletions = 0;

 private:
  std::unique_ptr<platform::MachineEnvironment> store_;
};

class Win32EnvironmentPublicationTest : public ::testing::Test {
 protected:
  // Creates the key, or opens it if it already exists, with full access. The handle is kept in
  // key_ for the raw registry calls that plant and inspect values directly.
  Win32EnvironmentPublicationTest() {
    EXPECT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, subKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  // The handle is closed before the key is deleted. The key name carries a random number, so
  // separate runs do not share a key.
  ~Win32EnvironmentPublicationTest() override {
    ::RegCloseKey(key_);
    ::RegDeleteKeyA(HKEY_CURRENT_USER, subKey_.c_str());
  }

  void Apply(const std::vector<std::string>& lines) {
    ApplyEnvironmentEntries(lines, store_, process_);
  }
  // With no data buffer, the query reports only the type. A value that does not exist makes the
  // query fail, and that is returned as REG_NONE.
  DWORD TypeOf(const char* name) {
    DWORD type = REG_NONE;
    return ::RegQueryValueExA(key_, name, nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS
               ? type
               : REG_NONE;
  }
  std::string Stored(const char* name) { return store_.Read(name).value().text; }
  std::string Process(const char* name) { return process_.Get(name); }

  // Declared before the store, which is opened on it.
  const std::string subKey_ =
      "Software\\KorvelTest\\publication-" + std::to_string(std::random_device()());
  HKEY key_ = nullptr;
  CountingStore store_{"HKCU\\" + subKey_};
  // This refers to the real process environment, so values set here stay in this process after the
  // test.
  platform::ProcessEnvironment& process_ = platform::NativePlatform().environment;
};

TEST_F(Win32EnvironmentPublicationTest, FirstStartWritesExpandableTextOnceNextStartNothing) {
  // Spaces around name and value are trimmed, so " KORVEL_W_FOO ^ bar " stores "bar". Only the
  // first ^ splits name from value, so "a^b" stays whole, and an = in the value is kept.
  const std::vector<std::string> settings = {"ENV-1=KORVEL_W_LIB^C:\\HICOL\\lib",
                                             "ENV-2= KORVEL_W_FOO ^ bar ", "ENV-3=KORVEL_W_C^a^b",
                                             "ENV-4=KORVEL_W_E^a=b"};
  Apply(settings);
  EXPECT_EQ(Stored("KORVEL_W_LIB"), "C:\\HICOL\\lib");
  EXPECT_EQ(TypeOf("KORVEL_W_LIB"), static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(Stored("KORVEL_W_FOO"), "bar");
  EXPECT_EQ(Stored("KORVEL_W_C"), "a^b");
  EXPECT_EQ(Stored("KORVEL_W_E"), "a=b");
  EXPECT_EQ(Process("KORVEL_W_LIB"), "C:\\HICOL\\lib");
  EXPECT_EQ(store_.writes, 4);

  // The process copy is made stale while the stored value stays right. The second Apply must write
  // nothing, yet still put the setting back into the process.
  ASSERT_TRUE(process_.Set("KORVEL_W_LIB", "stale").ok());
  Apply(settings);
  EXPECT_EQ(store_.writes, 4);
  EXPECT_EQ(Process("KORVEL_W_LIB"), "C:\\HICOL\\lib");
}

TEST_F(Win32EnvironmentPublicationTest, AnEqualPlainTextValueKeepsItsType) {
  ::RegSetValueExA(key_, "KORVEL_W_SZ", 0, REG_SZ, reinterpret_cast<const BYTE*>("same"), 5);
  // The planted REG_SZ value (5 bytes, counting its terminating null) equals the setting, so it is
  // neither written nor retyped.
  Apply({"ENV-1=KORVEL_W_SZ^same"});
  EXPECT_EQ(store_.writes, 0);
  EXPECT_EQ(TypeOf("KORVEL_W_SZ"), static_cast<DWORD>(REG_SZ));
  // A value that differs only in letter case is rewritten, as expandable text.
  Apply({"ENV-1=KORVEL_W_SZ^SAME"});
  EXPECT_EQ(TypeOf("KORVEL_W_SZ"), static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(store_.writes, 1);
}

TEST_F(Win32EnvironmentPublicationTest, AnEmptyValueDeletesAnyTypeAndOnlyWhatIsStored) {
  const DWORD number = 5;
  ::RegSetValueExA(key_, "KORVEL_W_DEL", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
  // KORVEL_W_NEVER was never stored, so its empty value causes no deletion. The count of 1 is
  // KORVEL_W_DEL alone, even though that value held a number rather than text.
  Apply({"ENV-1=KORVEL_W_DEL^", "ENV-2=KORVEL_W_NEVER^"});
  EXPECT_EQ(TypeOf("KORVEL_W_DEL"), static_cast<DWORD>(REG_NONE));
  EXPECT_EQ(store_.deletions, 1);
  EXPECT_EQ(store_.writes, 0);
  EXPECT_EQ(Process("KORVEL_W_DEL"), "");
}

TEST_F(Win32EnvironmentPublicationTest, TwoLinesOfOneNameBothCount) {
  // Entries are not merged by name: each line is written in turn, so the later value is what
  // remains.
  Apply({"ENV-1=KORVEL_W_T^1", "ENV-2=KORVEL_W_T^2"});
  EXPECT_EQ(Stored("KORVEL_W_T"), "2");
  EXPECT_EQ(store_.writes, 2);
}

TEST_F(Win32EnvironmentPublicationTest, FailuresStopAtTheirEntryWithTheirMessage) {
  const DWORD number = 1;
  ::RegSetValueExA(key_, "KORVEL_W_NUM", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
  // The expected message carries whatever error code the system gives for setting an empty name,
  // taken from the process environment itself rather than fixed here.
  const std::string emptyName = [] {
    const platform::Status refused = platform::NativePlatform().environment.Set("", "v");
    return "System Error.  Code: " + std::to_string(refused.error().code) + ".";
  }();
  struct Case {
    std::string badLine;
    std::string messageStart;
  };
  const Case cases[] = {
      {"ENV-E=KORVEL_W_NUM^2", "Invalid data type for 'KORVEL_W_NUM'"},
      {"ENV-E=^value", emptyName},
  };
  for (const Case& c : cases) {
    store_.writes = 0;
    std::string message;
    try {
      // The early entry's value is the bad line itself, which also shows that a value may hold ^
      // and = unchanged.
      Apply({"ENV-1=KORVEL_W_EARLY^" + c.badLine, c.badLine, "ENV-3=KORVEL_W_LATE^3"});
    } catch (const Error& failure) {
      message = failure.what();
    }
    // An rfind from position 0 is a starts-with test, so only the start of the message is fixed.
    EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
    EXPECT_EQ(Stored("KORVEL_W_EARLY"), c.badLine);
    // The late entry stays absent, so processing stops at the failing entry instead of skipping
    // it.
    EXPECT_FALSE(store_.Read("KORVEL_W_LATE").value().exists) << c.badLine;
    EXPECT_EQ(store_.writes, 1) << c.badLine;  // the early entry alone
  }
  // An empty value name addresses the key's default value in the registry, which must stay unset.
  EXPECT_EQ(TypeOf(""), static_cast<DWORD>(REG_NONE));  // nothing under the empty name
}

TEST_F(Win32EnvironmentPublicationTest, AKeyThatCannotBeOpenedFailsTheWrite) {
  // The store is opened on a subkey that is never created, so the write has nowhere to land.
  CountingStore missing("HKCU\\" + subKey_ + "\\missing");
  try {
    ApplyEnvironmentEntries({"ENV-1=KORVEL_W_X^x"}, missing, process_);
    ADD_FAILURE() << "no failure raised";
  } catch (const Error& failure) {
    // The message is compared whole here, unlike the prefix checks of the failure test.
    EXPECT_STREQ(failure.what(), "Failed to set data for 'KORVEL_W_X'");
  }
}

}  // namespace
}  // namespace korvel::host
