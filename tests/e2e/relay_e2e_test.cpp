// The service run in the foreground with the stand-in child, driven by the client tool.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>

#include "checks/random_source.h"
#include "checks/request_writer.h"
#include "support/file_access.h"
#include "support/program_runner.h"
#include "support/system_texts.h"
#include "support/temp_dir.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProgramResult;
using testing::RunProgram;

// Each "@/" is replaced by the temporary directory's path when written, so link and response sit
// inside it.
constexpr const char* kStandardSettings =
    "LINKFILEDIR=@/link\n"
    "RESPONSEDIR=@/response\n"
    "FILEINTERVAL=20\n"
    "STEPPAUSE=10\n"
    "SCANPAUSE=1\n";

// The service program under the name it was built with ("korvelholsvc", "korvelholsvc.exe").
const std::string kServiceFile = fs::path(KORVEL_SERVICE_PROGRAM).filename().string();

class RelayEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service and the child sit in one directory, the child as tarnex.exe, the name the tests
    // later count running processes by.
    fs::copy_file(KORVEL_SERVICE_PROGRAM, dir_ / kServiceFile);
    fs::copy_file(KORVEL_CHILD_PROGRAM, dir_ / "tarnex.exe");
    dir_.MakeDir("link");
    dir_.MakeDir("response");
    ASSERT_EQ(Client({"genkeys", "--out", dir_ / "keys.dat"}).exitCode, 0);
    // The service's cc.dat gets the keys the client signs with, so requests sent with keys.dat
    // pass the security check and those with other keys fail.
    fs::copy_file(dir_ / "keys.dat", dir_ / "cc.dat");
  }

  void WriteSettings(std::string text) {
    // TempDir paths end in the delimiter, so replacing both characters of "@/" leaves exactly one
    // separator before the rest of the name.
    for (std::size_t at; (at = text.find("@/")) != std::string::npos;) {
      text.replace(at, 2, dir_.path());
    }
    dir_.Write("korvelholsvc.inf", text);
  }

  void StartService(const std::string& settings = kStandardSettings) {
    WriteSettings(settings);
    service_ = std::make_unique<testing::BackgroundProgram>(
        dir_ / kServiceFile, std::vector<std::string>{"/CONSOLE"}, dir_ / "console.log");
    // No request is sent until the console reports the start.
    ASSERT_TRUE(testing::WaitUntil([&] { return Console().find("started") != std::string::npos; }))
        << Console();
  }

  // Returns the exit code, or -2 when the service has not ended within 60 seconds.
  int StopService() {
    service_->Signal(SIGTERM);
    const std::optional<int> code = service_->Wait(60s);
    EXPECT_TRUE(code.has_value()) << "the service did not stop";
    return code.value_or(-2);
  }

  // Empty until the service has created its console file.
  std::string Console() const { return dir_.Exists("console.log") ? dir_.Read("console.log") : ""; }

  ProgramResult Client(std::vector<std::string> arguments) {
    return RunProgram(KORVEL_CLIENT_PROGRAM, arguments, 90s);
  }

  // pair is appended to both directory names, so "2" selects link2 and response2; the body is
  // passed through a file named after the request.
  ProgramResult Send(const std::string& name, const std::string& body,
                     const std::string& keys = "keys.dat", const std::string& pair = "") {
    dir_.Write("body-" + name, body);
    return Client({"send", "--keys", dir_ / keys, "--link", dir_ / ("link" + pair), "--response",
                   dir_ / ("response" + pair), "--name", name, "--body", dir_ / ("body-" + name),
                   "--timeout", "60"});
  }

  testing::TempDir dir_;
  std::unique_ptr<testing::BackgroundProgram> service_;
};

TEST_F(RelayEndToEndTest, AValidRequestIsRelayedThroughTheChild) {
  StartService();
  const ProgramResult result = Send("claim1", "PATIENT,42\r\nLINE TWO\r\n");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "OK\r\nPATIENT,42\r\nLINE TWO\r\n");
  EXPECT_EQ(StopService(), 0);
  // Nothing of the request is left behind; the client removed the response and its marker.
  EXPECT_FALSE(dir_.Exists("link/claim1.hlt"));
  EXPECT_FALSE(dir_.Exists("response/claim1.resp"));
  // The console names the request it handled.
  EXPECT_NE(Console().find("claim1"), std::string::npos);
}

TEST_F(RelayEndToEndTest, ServiceAnswersOfItsOwn) {
  // CHILDTIMEOUT is put before the standard settings, so the "hangs" case is expected to answer
  // Time Out well within the client's 60 seconds.
  StartService("CHILDTIMEOUT=1500\n" + std::string(kStandardSettings));
  struct Case {
    std::string name;
    std::string body;
    std::string keys;
    int exitCode;
    std::string answer;
  };
  const Case cases[] = {
      {"empty", "TARNEX:EMPTY\r\n", "keys.dat", 1, "ERROR\r\nNo content has been returned"},
      {"dies", "TARNEX:NORESPONSE\r\n", "keys.dat", 1, "ERROR\r\nInternal Error\r\n"},
      {"hangs", "TARNEX:NEVER\r\n", "keys.dat", 1, "ERROR\r\nTime Out\r\n"},
      {"forged", "DATA\r\n", "other.dat", 1, "ERROR\r\nFailed security check\r\n"},
  };
  // other.dat holds keys the service does not have, so the forged request fails the check.
  ASSERT_EQ(Client({"genkeys", "--out", dir_ / "other.dat"}).exitCode, 0);
  for (const auto& c : cases) {
    const ProgramResult result = Send(c.name, c.body, c.keys);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name << ": " << result.err;
    EXPECT_EQ(result.out, c.answer) << c.name;
  }
  // After the hanging and the dying children, no child process may remain.
  EXPECT_TRUE(testing::ProcessesNamed("tarnex.exe").empty()) << "a timed-out child still runs";
  EXPECT_EQ(StopService(), 0);
}

TEST_F(RelayEndToEndTest, AKeyReplacementTakesEffectForTheNextRequest) {
  StartService();
  ASSERT_EQ(Client({"genkeys", "--out", dir_ / "new.dat"}).exitCode, 0);
  const ProgramResult rekey =
      Client({"setkeys", "--keys", dir_ / "new.dat", "--link", dir_ / "link", "--response",
              dir_ / "response", "--name", "rekey", "--timeout", "60"});
  EXPECT_EQ(rekey.exitCode, 0) << rekey.err;
  // The setkeys answer is a bare OK, without the line break of a relayed answer.
  EXPECT_EQ(rekey.out, "OK");
  // The replaced key file must be accessible only to its owner.
  EXPECT_TRUE(testing::OnlyOwnerCanAccess(dir_ / "cc.dat"));
  EXPECT_EQ(Send("newkeys", "X\r\n", "new.dat").exitCode, 0);
  EXPECT_EQ(Send("oldkeys", "X\r\n", "keys.dat").out, "ERROR\r\nFailed security check\r\n");
  EXPECT_EQ(StopService(), 0);
}

TEST_F(RelayEndToEndTest, TwoDirectoryPairsAnswerIntoTheirOwnDirectories) {
  dir_.MakeDir("link2");
  dir_.MakeDir("response2");
  StartService(std::string(kStandardSettings) +
               "LINKFILEDIR.B=@/link2\nRESPONSEDIR.B=@/response2\n");
  // The same request name goes to both pairs; each answer must come back through its own pair's
  // response directory with its own body.
  const ProgramResult first = Send("same", "FIRST\r\nTARNEX:SLOW=300\r\n");
  const ProgramResult second = Send("same", "SECOND\r\n", "keys.dat", "2");
  EXPECT_EQ(first.out, "OK\r\nFIRST\r\nTARNEX:SLOW=300\r\n");
  EXPECT_EQ(second.out, "OK\r\nSECOND\r\n");
  EXPECT_EQ(StopService(), 0);
}

TEST_F(RelayEndToEndTest, ARestartAnswersWhatWasInFlightAndServesQueuedRequests) {
  checks::SeededRandom random(7);
  const std::vector<std::string> keys = checks::GenerateKeyLines(random, 8);
  // cc.dat is written in the form of a key replacement request built from these keys, and the
  // queued request is signed with the same keys, so the service accepts it once started.
  dir_.Write("cc.dat", checks::BuildKeyReplacementRequest(keys, "k"));
  dir_.Write("link/queued.hlq",
             checks::BuildCheckedRequest(keys, "REQUEST", "queued", "QUEUED\r\n", random));
  // A taken request with its complete raw answer beside it, and a request file whose marker was
  // never written.
  dir_.Write("link/old.hlt", "taken before the restart");
  dir_.Write("response/old.rest", "raw before the restart");
  dir_.Write("link/waiting.hlf", "no marker yet");
  StartService();
  ASSERT_TRUE(testing::WaitUntil([&] { return dir_.Exists("response/control/queued.resp"); }))
      << Console();
  EXPECT_EQ(dir_.Read("response/queued.resp"), "OK\r\nQUEUED\r\n");
  // The answer that stood complete beside its taken request is published as that request's.
  ASSERT_TRUE(testing::WaitUntil([&] { return dir_.Exists("response/control/old.resp"); }));
  EXPECT_EQ(dir_.Read("response/old.resp"), "raw before the restart");
  EXPECT_FALSE(dir_.Exists("link/old.hlt"));
  EXPECT_FALSE(dir_.Exists("response/old.rest"));
  // With no marker, the request file is left where it is.
  EXPECT_TRUE(dir_.Exists("link/waiting.hlf"));
  EXPECT_EQ(StopService(), 0);
}

TEST_F(RelayEndToEndTest, AStopEndsEveryRunningChild) {
  StartService();
  for (const char* name : {"a", "b", "c"}) {
    dir_.Write(std::string("body-") + name, "TARNEX:NEVER\r\n");
  }
  // Send without waiting for answers: the children never answer.
  std::vector<std::unique_ptr<testing::BackgroundProgram>> clients;
  // Each client runs in the background with a 5 second timeout and writes its output to its own
  // file.
  for (const char* name : {"a", "b", "c"}) {
    clients.push_back(std::make_unique<testing::BackgroundProgram>(
        KORVEL_CLIENT_PROGRAM,
        std::vector<std::string>{"send", "--keys", dir_ / "keys.dat", "--link", dir_ / "link",
                                 "--response", dir_ / "response", "--name", name, "--body",
                                 dir_ / (std::string("body-") + name), "--timeout", "5"},
        dir_ / (std::string("client-") + name)));
  }
  // The stop comes only once all three children run, so it has children to end.
  ASSERT_TRUE(testing::WaitUntil([] { return testing::ProcessesNamed("tarnex.exe").size() == 3; }))
      << Console();
  EXPECT_EQ(StopService(), 0);
  EXPECT_TRUE(testing::ProcessesNamed("tarnex.exe").empty());
  // The stop must end every child and leave no taken request behind.
  EXPECT_FALSE(dir_.Exists("link/a.hlt"));
  const std::regex stopped("stopped");
  EXPECT_TRUE(std::regex_search(Console(), stopped)) << Console();
}

TEST_F(RelayEndToEndTest, WithoutSettingsTheErrorFileNamesTheSettingsFile) {
  service_ = std::make_unique<testing::BackgroundProgram>(
      dir_ / kServiceFile, std::vector<std::string>{"/CONSOLE"}, dir_ / "console.log");
  // Without korvelholsvc.inf the service ends on its own with code 1 and writes the open failure
  // to error.txt beside it.
  const std::optional<int> code = service_->Wait(30s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);
  EXPECT_EQ(dir_.Read("error.txt"), "Cannot open file \"" + dir_ / "korvelholsvc.inf" + "\". " +
                                        testing::MissingFileText());
}

}  // namespace
}  // namespace korvel
