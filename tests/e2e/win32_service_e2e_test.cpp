// The program as a Windows service: installed, started and stopped through the service
// control manager, paused and continued, relaying a request through the stand-in child on the
// way, and uninstalled again.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "util/paths.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;
using testing::ProgramResult;
using testing::RunProgram;

// The name under which the service is registered and under which its event log source key is
// found.
constexpr const char* kName = "KorvelHOLService";
// How long a state change may take at most; a busy machine's services are slow to start.
constexpr auto kStateChange = 120s;

// A program built beside this test.
std::string Built(const char* name) {
  // The name is joined directly to the directory part of this test's own executable, with no
  // separator added here.
  return util::DirectoryPart(platform::ExecutablePath()) + name;
}

// Builds a path in the Windows system directory, used to run net.exe.
std::string SystemProgram(const char* name) {
  char directory[MAX_PATH] = {};
  ::GetSystemDirectoryA(directory, MAX_PATH);
  return std::string(directory) + "\\" + name;
}

// Owns one service control manager handle and closes it on destruction; copying is deleted so each
// handle is closed once, and a null handle is not closed.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle = nullptr) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_ != nullptr) ::CloseServiceHandle(handle_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return handle_; }

 private:
  SC_HANDLE handle_;
};

class WindowsServiceTest : public ::testing::Test {
 protected:
  // Removes any leftover registration first; the program, child, key file and settings all go into
  // svc, the directory where the service's settings and error.txt are looked for.
  void SetUp() override {
    RemoveLeftoverService();
    dir_.MakeDir("svc");
    dir_.MakeDir("link");
    dir_.MakeDir("response");
    std::filesystem::copy_file(Built("korvelholsvc.exe"), program_);
    std::filesystem::copy_file(Built("tarnex.exe"), dir_ / "svc/tarnex.exe");
    ASSERT_EQ(Client({"genkeys", "--out", dir_ / "keys.dat"}).exitCode, 0);
    // The service's cc.dat gets the keys the client signs with.
    std::filesystem::copy_file(dir_ / "keys.dat", dir_ / "svc/cc.dat");
    // The settings lines end in CRLF here.
    dir_.Write("svc/korvelholsvc.inf",
               "LINKFILEDIR=" + dir_ / "link" + "\r\nRESPONSEDIR=" + dir_ / "response" +
                   "\r\nFILEINTERVAL=20\r\nSTEPPAUSE=10\r\nSCANPAUSE=1\r\n");
  }
  // Also removes the registration when a test fails before it uninstalls.
  void TearDown() override { RemoveLeftoverService(); }

  // A registration that an earlier, failed run left behind would fail the install.
  static void RemoveLeftoverService() {
    const ServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    // With no such service the handle is null and nothing more is done.
    const ServiceHandle service(::OpenServiceA(manager.get(), kName, SERVICE_ALL_ACCESS));
    if (service.get() == nullptr) return;
    SERVICE_STATUS status{};
    ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
    // The stop is awaited for up to kStateChange before DeleteService, so the deletion finds the
    // service stopped.
    testing::WaitUntil([&] { return State() == SERVICE_STOPPED; }, kStateChange);
    ::DeleteService(service.get());
  }

  // The EventMessageFile of the service's event source.
  static std::string EventMessageFile() {
    // Returns a marker text instead of failing when the key or the value is missing, so a failed
    // comparison shows which one was absent.
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                        "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\"
                        "KorvelHOLService",
                        0, KEY_READ, &key) != ERROR_SUCCESS) {
      return "(no event source)";
    }
    char value[1024] = {};
    // One byte less than the buffer, so a value stored without its terminating zero still ends at
    // the zeroed last byte.
    DWORD size = sizeof value - 1;
    const LSTATUS read = ::RegQueryValueExA(key, "EventMessageFile", nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(value), &size);
    ::RegCloseKey(key);
    return read == ERROR_SUCCESS ? std::string(value) : "(no message file)";
  }

  // The service's status; dwCurrentState 0 when it is not registered.
  static SERVICE_STATUS Status() {
    // Zero-initialised, so when the service cannot be opened the status reports state 0.
    SERVICE_STATUS status{};
    const ServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    const ServiceHandle service(::OpenServiceA(manager.get(), kName, SERVICE_QUERY_STATUS));
    if (service.get() != nullptr) ::QueryServiceStatus(service.get(), &status);
    return status;
  }
  static DWORD State() { return Status().dwCurrentState; }

  static bool Control(DWORD control) {
    const ServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    // Opened only with the rights that pause, continue, interrogate and stop need.
    const ServiceHandle service(::OpenServiceA(
        manager.get(), kName, SERVICE_PAUSE_CONTINUE | SERVICE_INTERROGATE | SERVICE_STOP));
    SERVICE_STATUS status{};
    // True when the control request was accepted.
    return ::ControlService(service.get(), control, &status) != 0;
  }

  ProgramResult Service(const std::vector<std::string>& arguments) {
    return RunProgram(program_, arguments, 60s);
  }
  ProgramResult Net(const std::vector<std::string>& arguments) {
    return RunProgram(SystemProgram("net.exe"), arguments, 60s);
  }
  ProgramResult Client(const std::vector<std::string>& arguments) {
    return RunProgram(Built("holclient.exe"), arguments, 90s);
  }
  ProgramResult Send(const std::string& name, const std::string& body) {
    dir_.Write("body-" + name, body);
    return Client({"send", "--keys", dir_ / "keys.dat", "--link", dir_ / "link", "--response",
                   dir_ / "response", "--name", name, "--body", dir_ / ("body-" + name),
                   "--timeout", "60"});
  }

  testing::TempDir dir_;
  const std::string program_ = dir_ / "svc/korvelholsvc.exe";
};

TEST_F(WindowsServiceTest, InstalledStartedPausedContinuedStoppedAndUninstalled) {
  // Installed with /SILENT; on success nothing is written to standard error.
  const ProgramResult install = Service({"/INSTALL", "/SILENT"});
  ASSERT_EQ(install.exitCode, 0) << install.err;
  EXPECT_EQ(install.err, "");

  {  // Registered as the service of its own process that starts with the system.
    const ServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    const ServiceHandle service(::OpenServiceA(manager.get(), kName, SERVICE_QUERY_CONFIG));
    ASSERT_NE(service.get(), nullptr);
    // 8192 bytes aligned for the structure leave room for the strings QueryServiceConfigA stores
    // after it.
    alignas(QUERY_SERVICE_CONFIGA) char buffer[8192];
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
    DWORD needed = 0;
    ASSERT_TRUE(::QueryServiceConfigA(service.get(), config, sizeof buffer, &needed));
    EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
    // The binary path is quoted, so a program path with blanks still names the right file.
    EXPECT_EQ(std::string(config->lpBinaryPathName), "\"" + program_ + "\"");
    EXPECT_EQ(std::string(config->lpDisplayName), "Korvel HIC Online Service");
  }
  // The event viewer finds the entries' texts in the program's message table.
  EXPECT_EQ(EventMessageFile(), program_);

  // A second registration fails, and says so even when asked to be silent.
  const ProgramResult again = Service({"-install", "/silent"});
  // A lead '-' and lower-case letters are accepted for the switches; the error goes to standard
  // error despite /silent and carries the system's error code.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.err.rfind("Service \"Korvel HIC Online Service\" failed to install with "
                            "error: \"System Error.  Code: 1073.\r\n",
                            0),
            0u)
      << again.err;

  const ProgramResult start = Net({"start", kName});
  ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
  // "net start" may return while the start is still pending (START_PENDING, no controls).
  ASSERT_TRUE(testing::WaitUntil([] { return State() == SERVICE_RUNNING; }, kStateChange))
      << State();
  const SERVICE_STATUS running = Status();
  EXPECT_EQ(running.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(running.dwControlsAccepted,
            static_cast<DWORD>(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE |
                               SERVICE_ACCEPT_SHUTDOWN));
  EXPECT_EQ(running.dwWaitHint, 5000u);

  // A request relayed while the service runs under the control manager.
  const ProgramResult first = Send("claim1", "PATIENT,42\r\nLINE TWO\r\n");
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, "OK\r\nPATIENT,42\r\nLINE TWO\r\n");

  // Paused, the service goes on relaying.
  ASSERT_TRUE(Control(SERVICE_CONTROL_PAUSE));
  EXPECT_TRUE(testing::WaitUntil([] { return State() == SERVICE_PAUSED; }, kStateChange));
  const ProgramResult whilePaused = Send("claim2", "WHILE PAUSED\r\n");
  EXPECT_EQ(whilePaused.exitCode, 0) << whilePaused.err;
  EXPECT_EQ(whilePaused.out, "OK\r\nWHILE PAUSED\r\n");

  ASSERT_TRUE(Control(SERVICE_CONTROL_CONTINUE));
  EXPECT_TRUE(testing::WaitUntil([] { return State() == SERVICE_RUNNING; }, kStateChange));
  // Interrogate only asks for a fresh status report; the state must stay running.
  EXPECT_TRUE(Control(SERVICE_CONTROL_INTERROGATE));
  EXPECT_EQ(State(), static_cast<DWORD>(SERVICE_RUNNING));

  const ProgramResult stop = Net({"stop", kName});
  EXPECT_EQ(stop.exitCode, 0) << stop.out << stop.err;
  EXPECT_TRUE(testing::WaitUntil([] { return State() == SERVICE_STOPPED; }, kStateChange));
  // A normal stop reports no error code, and no error.txt is written.
  EXPECT_EQ(Status().dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));
  EXPECT_FALSE(dir_.Exists("svc/error.txt")) << dir_.Read("svc/error.txt");

  const ProgramResult uninstall = Service({"/UNINSTALL", "/SILENT"});
  EXPECT_EQ(uninstall.exitCode, 0) << uninstall.err;
  // Once uninstalled, the service cannot be opened, so Status() reports state 0, and its event
  // source key is gone.
  EXPECT_EQ(State(), 0u);
  EXPECT_EQ(EventMessageFile(), "(no event source)");
  // A second uninstall fails with exit code 1 and its error on standard error.
  const ProgramResult missing = Service({"/UNINSTALL", "/SILENT"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err.rfind("Service \"Korvel HIC Online Service\" failed to uninstall with "
                              "error: \"System Error.  Code: 1060.\r\n",
                              0),
            0u)
      << missing.err;
}

TEST_F(WindowsServiceTest, AFailedWorkerStartUpStopsTheServiceWithAFailure) {
  // Without settings the worker cannot start.
  std::filesystem::remove(dir_ / "svc/korvelholsvc.inf");
  ASSERT_EQ(Service({"/INSTALL", "/SILENT"}).exitCode, 0);
  // The result of net start is not checked: the start fails after the control manager has launched
  // the program.
  Net({"start", kName});
  ASSERT_TRUE(testing::WaitUntil([] { return State() == SERVICE_STOPPED; }, kStateChange));
  // The service stops with a service-specific error, and error.txt in the service's directory
  // names the missing settings file.
  EXPECT_EQ(Status().dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
  EXPECT_EQ(
      dir_.Read("svc/error.txt").rfind("Cannot open file \"" + dir_ / "svc/korvelholsvc.inf", 0),
      0u);
  EXPECT_EQ(Service({"/UNINSTALL", "/SILENT"}).exitCode, 0);
}

// Run by hand with an argument that is not a switch, the program neither installs nor uninstalls
// and ends with code 1.
TEST_F(WindowsServiceTest, StartedByHandItSaysWhyOnStandardErrorAndEndsWithAFailure) {
  const ProgramResult result = Service({"INSTALL"});  // no switch without its lead character
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err, "");  // the system's text for a program not started as a service
  EXPECT_EQ(State(), 0u);     // nothing was registered
}

}  // namespace
}  // namespace korvel
