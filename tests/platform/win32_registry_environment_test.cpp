// The machine-wide environment in the registry, on a key of its own under HKEY_CURRENT_USER.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>

#include "platform/platform.h"
#include "win32/registry_environment.h"

namespace korvel::platform::win32 {
namespace {

// Each test gets its own key under HKEY_CURRENT_USER, named with a random number, and store_ works
// on that key. The members, store_ included, are built before the constructor body creates the
// key.
class RegistryEnvironmentTest : public ::testing::Test {
 protected:
  RegistryEnvironmentTest() {
    HKEY key = nullptr;
    EXPECT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, subKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    key_ = key;
  }
  // RegDeleteKeyA only deletes a key without subkeys; none of the tests leaves a subkey behind.
  ~RegistryEnvironmentTest() override {
    ::RegCloseKey(key_);
    ::RegDeleteKeyA(HKEY_CURRENT_USER, subKey_.c_str());
  }

  void Store(const char* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(::RegSetValueExA(key_, name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
  }
  // The stored type and bytes of a value; type REG_NONE when there is none.
  std::pair<DWORD, std::string> Stored(const char* name) {
    DWORD type = REG_NONE;
    char data[256];
    DWORD size = sizeof data;
    if (::RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS) {
      return {REG_NONE, {}};
    }
    // The size counts any NUL stored after text, so the tests compare exact stored bytes.
    return {type, std::string(data, size)};
  }

  const std::string subKey_ =
      "Software\\KorvelTest\\environment-" + std::to_string(std::random_device()());
  HKEY key_ = nullptr;
  RegistryEnvironment store_{HKEY_CURRENT_USER, subKey_};
};

TEST_F(RegistryEnvironmentTest, WritesExpandableTextWithItsNul) {
  EXPECT_TRUE(store_.Write("KORVEL_A", "C:\\HICOL\\lib").ok());
  // "C:\\HICOL\\lib" has 12 characters, so 13 bytes are stored with its NUL.
  EXPECT_EQ(Stored("KORVEL_A"),
            (std::pair<DWORD, std::string>{REG_EXPAND_SZ, std::string("C:\\HICOL\\lib\0", 13)}));
  EXPECT_TRUE(store_.Write("KORVEL_A", "").ok());
  // An empty value is stored as a single NUL and not deleted.
  EXPECT_EQ(Stored("KORVEL_A"),
            (std::pair<DWORD, std::string>{REG_EXPAND_SZ, std::string(1, '\0')}));
}

TEST_F(RegistryEnvironmentTest, ReadsTextOfBothTextTypesUnexpandedAndNothingElseAsText) {
  const char plain[] = "plain";
  const char expandable[] = "%SystemRoot%\\x";
  const char unterminated[] = {'a', 'b'};
  const DWORD number = 7;
  const char binary[] = {1, 2, 3};
  Store("SZ", REG_SZ, plain, sizeof plain);
  Store("EXPAND", REG_EXPAND_SZ, expandable, sizeof expandable);
  // Text stored without a NUL is read as its bytes and nothing more.
  Store("UNTERMINATED", REG_SZ, unterminated, sizeof unterminated);
  Store("DWORD", REG_DWORD, &number, sizeof number);
  Store("BINARY", REG_BINARY, binary, sizeof binary);
  // A binary value holding no bytes exists and reads as empty text.
  Store("EMPTYBINARY", REG_BINARY, nullptr, 0);
  struct Case {
    const char* name;
    MachineEnvironment::StoredValue value;
  };
  const Case cases[] = {
      {"SZ", {true, true, "plain"}},
      {"EXPAND", {true, true, "%SystemRoot%\\x"}},
      {"UNTERMINATED", {true, true, "ab"}},
      {"DWORD", {true, false, ""}},
      {"BINARY", {true, false, ""}},
      {"EMPTYBINARY", {true, true, ""}},  // holds no data, so nothing of the wrong type
      {"MISSING", {false, true, ""}},
      {"", {false, true, ""}},  // the key's default value is no variable
  };
  // A value that is there but not text exists with isText false and empty text; a missing one is
  // no error but exists false.
  for (const Case& c : cases) {
    const Result<MachineEnvironment::StoredValue> result = store_.Read(c.name);
    ASSERT_TRUE(result.ok()) << c.name;
    const MachineEnvironment::StoredValue& read = result.value();
    EXPECT_EQ(read.exists, c.value.exists) << c.name;
    EXPECT_EQ(read.isText, c.value.isText) << c.name;
    EXPECT_EQ(read.text, c.value.text) << c.name;
  }
}

TEST_F(RegistryEnvironmentTest, DeletesAnyTypeButNeverTheDefaultValue) {
  const DWORD number = 1;
  Store("NUMBER", REG_DWORD, &number, sizeof number);
  // "default" has 7 characters, so 8 bytes are stored with its NUL.
  Store("", REG_SZ, "default", 8);
  EXPECT_TRUE(store_.Delete("NUMBER").ok());
  // Deleting a value that is not stored succeeds.
  EXPECT_TRUE(store_.Delete("NUMBER").ok());  // not stored: nothing left to do
  // An empty name is refused instead of deleting the key's default value; writing it is refused as
  // well, and the default keeps its type and bytes.
  EXPECT_TRUE(store_.Delete("").failed());
  EXPECT_FALSE(store_.Read("NUMBER").value().exists);
  EXPECT_EQ(Stored("").first, static_cast<DWORD>(REG_SZ));
  EXPECT_TRUE(store_.Write("", "x").failed());
  EXPECT_EQ(Stored("").second, std::string("default\0", 8));
}

TEST_F(RegistryEnvironmentTest, AMissingKeyIsNeverCreatedAndStoresNothing) {
  RegistryEnvironment missing(HKEY_CURRENT_USER, subKey_ + "\\missing");
  const Status write = missing.Write("KORVEL_A", "x");
  ASSERT_TRUE(write.failed());
  EXPECT_EQ(write.error().kind, OsErrorKind::FileNotFound);
  EXPECT_EQ(write.error().subject, subKey_ + "\\missing");
  // Delete fails for a missing key, while Read reports the value as absent.
  EXPECT_TRUE(missing.Delete("KORVEL_A").failed());
  const Result<MachineEnvironment::StoredValue> read = missing.Read("KORVEL_A");
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read.value().exists);
  HKEY key = nullptr;
  // No call on the missing key created it.
  EXPECT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, (subKey_ + "\\missing").c_str(), 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

// A hidden top-level window of this thread, counting the announcements of changed settings.
// A broadcast sent from this thread reaches it before the send returns. Only the message is
// counted, not its text: Wine hands the text of a broadcast over garbled.
class EnvironmentChangeListener {
 public:
  EnvironmentChangeListener() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &EnvironmentChangeListener::Receive;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClassName;
    ::RegisterClassA(&windowClass);  // fails harmlessly when registered by an earlier listener
    window_ = ::CreateWindowExA(0, kClassName, "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    // The counter is static and shared, so each new listener starts it from zero.
    gCount = 0;
  }
  // False where the system has no windows at all (Wine without a display).
  bool listening() const { return window_ != nullptr; }
  ~EnvironmentChangeListener() { ::DestroyWindow(window_); }
  EnvironmentChangeListener(const EnvironmentChangeListener&) = delete;
  EnvironmentChangeListener& operator=(const EnvironmentChangeListener&) = delete;

  int count() const { return gCount; }

 private:
  static constexpr const char* kClassName = "KorvelEnvironmentChangeListener";
  // Counts only WM_SETTINGCHANGE and leaves every other message to the default window procedure.
  static LRESULT CALLBACK Receive(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_SETTINGCHANGE) {
      ++gCount;
      return 0;
    }
    return ::DefWindowProcA(window, message, w, l);
  }
  // Static because the window procedure is a static function with no pointer to its listener.
  static inline int gCount = 0;
  HWND window_ = nullptr;
};

TEST_F(RegistryEnvironmentTest, EveryChangeIsAnnouncedAndNothingElse) {
  EnvironmentChangeListener listener;
  if (!listener.listening()) GTEST_SKIP() << "no window can be created to hear a broadcast";
  ASSERT_TRUE(store_.Write("KORVEL_A", "a").ok());
  // A successful write is announced once; the read after it announces nothing.
  EXPECT_EQ(listener.count(), 1);
  ASSERT_TRUE(store_.Read("KORVEL_A").ok());
  ASSERT_TRUE(store_.Delete("KORVEL_A").ok());
  EXPECT_EQ(listener.count(), 2);
  ASSERT_TRUE(store_.Delete("KORVEL_A").ok());  // nothing stored, nothing changed
  EXPECT_TRUE(store_.Write("", "x").failed());
  // A delete of nothing and a refused write are not announced.
  EXPECT_EQ(listener.count(), 2);
}

TEST_F(RegistryEnvironmentTest, StoreSettingsNameTheirKey) {
  struct Case {
    std::string setting;
    HKEY root;
    std::string subKey;
  };
  // An empty setting means the system environment key; HKCU and HKLM, short or long and in any
  // case, choose the root; a setting without a root goes under HKEY_LOCAL_MACHINE.
  const Case cases[] = {
      {"", HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"},
      {"HKCU\\Software\\K", HKEY_CURRENT_USER, "Software\\K"},
      {"hkey_current_user\\Software\\K", HKEY_CURRENT_USER, "Software\\K"},
      {"HKLM\\SOFTWARE\\K", HKEY_LOCAL_MACHINE, "SOFTWARE\\K"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\K", HKEY_LOCAL_MACHINE, "SOFTWARE\\K"},
      {"SOFTWARE\\K", HKEY_LOCAL_MACHINE, "SOFTWARE\\K"},
  };
  for (const Case& c : cases) {
    const RegistryLocation location = ParseStoreSetting(c.setting);
    EXPECT_EQ(location.root, c.root) << c.setting;
    EXPECT_EQ(location.subKey, c.subKey) << c.setting;
  }
  // Through the platform: the setting reaches the key.
  ASSERT_TRUE(OpenMachineEnvironment("HKCU\\" + subKey_)->Write("KORVEL_B", "b").ok());
  EXPECT_EQ(store_.Read("KORVEL_B").value().text, "b");
}

TEST(SystemEnvironmentTest, TheDefaultStoreIsTheSystemEnvironmentReadUnexpanded) {
  // Every Windows system environment holds Path, written in terms of %SystemRoot%.
  const MachineEnvironment::StoredValue path =
      OpenMachineEnvironment("")->Read("Path").value_or({});
  // Read unexpanded, the system Path still holds "%SystemRoot%" as written.
  ASSERT_TRUE(path.exists);
  EXPECT_TRUE(path.isText);
  EXPECT_NE(path.text.find("%SystemRoot%"), std::string::npos) << path.text;
}

}  // namespace
}  // namespace korvel::platform::win32
