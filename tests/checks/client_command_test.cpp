#include "checks/client_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "checks/key_block.h"
#include "checks/request_classifier.h"
#include "platform/platform.h"
#include "support/fake_clock.h"
#include "support/file_access.h"
#include "support/temp_dir.h"
#include "util/text.h"

namespace korvel::checks {
namespace {

namespace fs = std::filesystem;

// The client against a stand-in for the service's relay: on every pause of the client it
// picks up a dropped request, classifies it with the real classification and publishes an
// answer the way the service does.
class ClientCommand : public ::testing::Test {
 protected:
  // "svc" plays the service's own directory, where the classifier finds cc.dat and where status
  // reads error.txt. "link" receives the client's drops, and "resp" receives the answers.
  void SetUp() override {
    dir_.MakeDir("svc");
    dir_.MakeDir("link");
    dir_.MakeDir("resp");
    clock_.OnPause([this](std::int32_t) {
      if (serviceRunning_) ServeOnce();
    });
  }

  // Only ".hlf" drops are taken, and with markers only those whose marker in link/control exists,
  // since an unmarked drop is not yet complete. Each drop is renamed to ".hlt" before it is
  // classified. The result "ok" becomes "OK" plus a child answer, "rekey" becomes a bare "OK" and
  // "javalog" becomes "OK" plus log text. Any other result, such as "ERROR\r\nFailed security
  // check\r\n", is published unchanged.
  void ServeOnce() {
    for (const auto& entry : fs::directory_iterator(dir_ / "link")) {
      const std::string file = entry.path().filename().string();
      // Skips names too short to end in ".hlf" and other suffixes, so notes.txt and queued ".hlq"
      // files are never served.
      if (file.size() < 4 || file.substr(file.size() - 4) != ".hlf") continue;
      const std::string name = file.substr(0, file.size() - 4);
      if (useMarkers_) {
        if (!dir_.Exists("link/control/" + file)) continue;
        fs::remove(dir_ / ("link/control/" + file));
      }
      fs::rename(entry.path(), dir_ / ("link/" + name + ".hlt"));
      const std::string result =
          ClassifyRequest(files_, dir_ / "svc/", dir_ / ("link/" + name + ".hlt"));
      std::string answer = result;
      if (result == "ok") answer = "OK\r\nchild answer";
      if (result == "rekey") answer = "OK";
      if (result == "javalog") answer = "OK\r\nlog text";
      fs::remove(dir_ / ("link/" + name + ".hlt"));
      // The body is written before its control marker, so a client that sees the marker finds a
      // complete response.
      dir_.Write("resp/" + name + ".resp", answer);
      if (useMarkers_) dir_.Write("resp/control/" + name + ".resp", "");
      ++served_;
      // Serving one request and returning lets a test count requests through served_.
      return;
    }
  }

  // Output streams are cleared so that each run is checked only against its own text. Standard
  // input is read through a callback when the client asks for it, so changing stdin_ between runs
  // takes effect.
  int Run(std::vector<std::string> arguments) {
    out_.str("");
    err_.str("");
    ClientIo io{files_, clock_, random_, [this] { return stdin_; }, out_, err_};
    io.interrupted = interrupted_;
    // Records every settings path it is asked for and always answers with this test's link and
    // response pair, whatever the path.
    io.readSettingsPairs = [this](const std::string& path) {
      settingsRead_.push_back(path);
      return std::vector<ExchangeDirs>{{dir_ / "link/", dir_ / "resp/"}};
    };
    return RunClientCommand(arguments, io);
  }

  // Appends the exchange directories after the command's own options.
  std::vector<std::string> Exchange(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--link", dir_ / "link", "--response", dir_ / "resp"});
    return arguments;
  }

  testing::TempDir dir_;
  platform::FileSystem& files_ = platform::NativePlatform().files;
  testing::FakeClock clock_;
  SeededRandom random_{99};
  // An empty string means standard input is present but empty, while std::nullopt means there is
  // none.
  std::optional<std::string> stdin_ = std::string();
  std::ostringstream out_;
  std::ostringstream err_;
  bool serviceRunning_ = true;
  std::function<bool()> interrupted_;
  std::vector<std::string> settingsRead_;
  bool useMarkers_ = true;
  int served_ = 0;
};

TEST_F(ClientCommand, GenKeysSetKeysAndSendRoundTrip) {
  const std::string keys = dir_ / "keys.dat";
  // The file must be readable by its owner alone and hold exactly the five key lines asked for.
  ASSERT_EQ(Run({"genkeys", "--out", keys, "--lines", "5"}), kExitOk) << err_.str();
  EXPECT_TRUE(testing::OnlyOwnerCanAccess(keys));
  const std::vector<std::string> block = ReadKeyBlock(files_, keys);
  EXPECT_EQ(block.size(), 5u);

  ASSERT_EQ(Run(Exchange({"setkeys", "--keys", keys, "--name", "rk"})), kExitOk) << err_.str();
  EXPECT_EQ(out_.str(), "OK");
  // The service-side key file must now hold the same lines the client generated.
  EXPECT_EQ(ReadKeyBlock(files_, dir_ / "svc/cc.dat"), block);
  // The client removed what it read.
  EXPECT_FALSE(dir_.Exists("resp/rk.resp"));
  EXPECT_FALSE(dir_.Exists("resp/control/rk.resp"));

  dir_.Write("body.txt", "line one\r\nline two\r\n");
  EXPECT_EQ(Run(Exchange({"send", "--keys", keys, "--body", dir_ / "body.txt"})), kExitOk)
      << err_.str();
  EXPECT_EQ(out_.str(), "OK\r\nchild answer");

  stdin_ = "from standard input\n";
  // The body "-" reads the body from standard input.
  EXPECT_EQ(Run(Exchange({"send", "--keys", keys, "--body", "-", "--kind", "QUERY"})), kExitOk);
  // The "--option=value" spelling is accepted too. The four served requests are one setkeys and
  // three sends.
  EXPECT_EQ(Run(Exchange({"send", "--keys=" + keys, "--name=n1"})), kExitOk);
  EXPECT_EQ(served_, 4);
}

// The service holds the new keys, so a request made with the old ones is answered with the error
// text. The client prints that text and exits kExitErrorResponse.
TEST_F(ClientCommand, WrongKeysGiveTheErrorResponseAndExitOne) {
  const std::string oldKeys = dir_ / "old.dat";
  const std::string newKeys = dir_ / "new.dat";
  ASSERT_EQ(Run({"genkeys", "--out", oldKeys}), kExitOk);
  ASSERT_EQ(Run({"genkeys", "--out", newKeys}), kExitOk);
  ASSERT_EQ(Run(Exchange({"setkeys", "--keys", newKeys})), kExitOk);
  stdin_ = "payload";
  EXPECT_EQ(Run(Exchange({"send", "--keys", oldKeys})), kExitErrorResponse);
  EXPECT_EQ(out_.str(), "ERROR\r\nFailed security check\r\n");
}

TEST_F(ClientCommand, LogRequestNeedsNoKeys) {
  EXPECT_EQ(Run(Exchange({"log", "--name", "lg"})), kExitOk);
  EXPECT_EQ(out_.str(), "OK\r\nlog text");
}

TEST_F(ClientCommand, WorksWithoutControlMarkers) {
  useMarkers_ = false;
  EXPECT_EQ(Run(Exchange({"log", "--no-markers"})), kExitOk) << err_.str();
  EXPECT_EQ(out_.str(), "OK\r\nlog text");
  // With --no-markers the client creates no control directory on either side.
  EXPECT_FALSE(dir_.Exists("link/control"));
  EXPECT_FALSE(dir_.Exists("resp/control"));
}

TEST_F(ClientCommand, StaleResponseOfTheSameNameIsNotTakenForTheAnswer) {
  // A response and marker of the same name left before the run must not be returned as this
  // request's answer.
  dir_.Write("resp/lg.resp", "ERROR\r\nstale");
  dir_.Write("resp/control/lg.resp", "");
  EXPECT_EQ(Run(Exchange({"log", "--name", "lg"})), kExitOk);
  EXPECT_EQ(out_.str(), "OK\r\nlog text");
}

TEST_F(ClientCommand, TimeOutTakesTheRequestBackAndExitsTwo) {
  serviceRunning_ = false;
  // The fake clock counts pauses in milliseconds: three seconds give 3000. The unanswered drop and
  // its marker are then removed.
  EXPECT_EQ(Run(Exchange({"log", "--name", "t", "--timeout", "3"})), kExitTimeOut);
  EXPECT_EQ(clock_.TotalPaused(), 3000);
  EXPECT_FALSE(dir_.Exists("link/t.hlf"));
  EXPECT_FALSE(dir_.Exists("link/control/t.hlf"));
  EXPECT_NE(err_.str().find("taken back"), std::string::npos);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(ClientCommand, LocalFailuresExitThree) {
  EXPECT_EQ(Run(Exchange({"send", "--keys", dir_ / "missing.dat"})), kExitNotSent);
  EXPECT_NE(err_.str().find("Cannot open file"), std::string::npos);
  ASSERT_EQ(Run({"genkeys", "--out", dir_ / "k.dat"}), kExitOk);
  // A second genkeys to an existing path fails unless --force is given.
  EXPECT_EQ(Run({"genkeys", "--out", dir_ / "k.dat"}), kExitNotSent);  // no silent overwrite
  EXPECT_EQ(Run({"genkeys", "--out", dir_ / "k.dat", "--force"}), kExitOk);
  // With no standard input at all, a send without --body cannot be made.
  stdin_ = std::nullopt;
  EXPECT_EQ(Run(Exchange({"send", "--keys", dir_ / "k.dat"})), kExitNotSent);
  // A body holding this text is refused before anything is dropped.
  stdin_ = "x getjavalog, y";
  EXPECT_EQ(Run(Exchange({"send", "--keys", dir_ / "k.dat"})), kExitNotSent);
  dir_.Write("link/busy.hlq", "queued");
  EXPECT_EQ(Run(Exchange({"log", "--name", "busy"})), kExitNotSent);
  EXPECT_EQ(served_, 0);
}

TEST_F(ClientCommand, UsageErrorsExitSixtyFour) {
  // Each of these command lines must exit kExitUsage and point to --help. None of them may drop a
  // request.
  const std::vector<std::vector<std::string>> wrong{
      {},
      {"fly"},
      {"send", "--link", "l", "--response", "r"},                // --keys missing
      {"log", "--link", "l"},                                    // --response missing
      {"log", "--link", "l", "--response", "r", "--keys", "k"},  // not an option of log
      {"log", "--link", "l", "--response", "r", "--timeout", "soon"},
      {"log", "--link", "l", "--response", "r", "--timeout", "-1"},
      {"log", "--link", "l", "--response", "r", "--name", "a/b"},
      {"log", "--link", "l", "--response", "r", "--name"},
      {"log", "--link", "l", "--link", "m", "--response", "r"},
      {"log", "--link", "l", "--response", "r", "--no-markers=yes"},
      {"genkeys", "--out", "f", "--lines", "0"},
      {"genkeys", "--out", "f", "--lines", "256"},
  };
  for (const auto& arguments : wrong) {
    // JoinLinesCrLf is used here only to name the failing case in the message.
    EXPECT_EQ(Run(arguments), kExitUsage) << util::JoinLinesCrLf(arguments);
    EXPECT_NE(err_.str().find("--help"), std::string::npos);
  }
  EXPECT_EQ(served_, 0);
}

// A mistyped directory must be reported with a trailing slash and must not be created. No wait is
// started for it.
TEST_F(ClientCommand, ADirectoryThatDoesNotExistIsRefusedNotCreated) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"log", "--link", dir_ / "typo", "--response", dir_ / "resp"},
        {"log", "--link", dir_ / "link", "--response", dir_ / "typo"},
        {"status", "--link", dir_ / "typo", "--response", dir_ / "resp"}}) {
    EXPECT_EQ(Run(arguments), kExitNotSent) << arguments[2];
    EXPECT_NE(err_.str().find("\"" + dir_ / "typo/" + "\" does not exist"), std::string::npos)
        << err_.str();
    EXPECT_FALSE(dir_.Exists("typo"));
  }
  EXPECT_EQ(clock_.TotalPaused(), 0) << "nothing was waited for";
}

TEST_F(ClientCommand, AnInterruptedSendTakesItsRequestBack) {
  serviceRunning_ = false;
  int polls = 0;
  // The interrupt callback reports true on its second poll, so the client stops waiting early and
  // takes its drop back.
  interrupted_ = [&] { return ++polls == 2; };
  EXPECT_EQ(Run(Exchange({"log", "--name", "int"})), kExitInterrupted);
  EXPECT_FALSE(dir_.Exists("link/int.hlf"));
  EXPECT_FALSE(dir_.Exists("link/control/int.hlf"));
  EXPECT_NE(err_.str().find("interrupted"), std::string::npos);
  EXPECT_NE(err_.str().find("taken back"), std::string::npos);
  EXPECT_LT(clock_.TotalPaused(), 10'000) << "the interruption ended the wait";
}

// Each request state is recognised by its suffix and its marker: ".hlf" with and without marker,
// ".hlq", ".hlt", ".rest", ".rest1", and ".resp" with a marker. The file notes.txt belongs to no
// state.
TEST_F(ClientCommand, StatusCountsEachStateWithItsOldestAge) {
  dir_.Write("link/a.hlf", "");
  dir_.Write("link/control/a.hlf", "");
  dir_.Write("link/b.hlf", "");
  dir_.Write("link/c.hlq", "");
  dir_.Write("link/d.hlq", "");
  dir_.Write("link/e.hlt", "");
  dir_.Write("resp/f.rest", "");
  dir_.Write("resp/g.rest1", "");
  dir_.Write("resp/h.resp", "");
  dir_.Write("resp/control/h.resp", "");
  dir_.Write("link/notes.txt", "");
  // Back-dates one queued file by five minutes so that it becomes the oldest of its state.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
  std::filesystem::last_write_time(dir_ / "link/d.hlq", old);
  dir_.Write("svc/error.txt", "Cannot open file \"x\"");

  // Given --settings, status asks readSettingsPairs for the directories and reads error.txt from
  // the settings file's directory.
  ASSERT_EQ(Run({"status", "--settings", dir_ / "svc/korvelholsvc.inf", "--json"}), kExitOk)
      << err_.str();
  EXPECT_EQ(settingsRead_, std::vector<std::string>{dir_ / "svc/korvelholsvc.inf"});
  const std::string json = out_.str();
  EXPECT_NE(json.find("\"dropped_with_marker\":{\"count\":1,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"dropped_without_marker\":{\"count\":1,"), std::string::npos) << json;
  // The search is a prefix match: "30" matches the start of 300 seconds, because the exact age
  // depends on how long the test takes.
  EXPECT_NE(json.find("\"queued\":{\"count\":2,\"oldest_age_seconds\":30"), std::string::npos)
      << json;  // five minutes: 300 seconds
  for (const char* state : {"taken", "raw", "staged", "published"}) {
    EXPECT_NE(json.find("\"" + std::string(state) + "\":{\"count\":1,"), std::string::npos)
        << state;
  }
  // Quotes inside the error text appear escaped in the JSON output.
  EXPECT_NE(json.find("\"text\":\"Cannot open file \\\"x\\\"\""), std::string::npos) << json;

  ASSERT_EQ(Run(Exchange({"status"})), kExitOk);
  const std::string table = out_.str();
  // The table prints the same 300 seconds as "5 min 0 s".
  EXPECT_NE(table.find("queued                           2  5 min 0 s"), std::string::npos)
      << table;
  EXPECT_NE(table.find("published, not collected         1"), std::string::npos) << table;
  EXPECT_EQ(table.find("Error file"), std::string::npos) << "no settings, no error file";
}

TEST_F(ClientCommand, CheckAnswersInOneLineWithTheExitCodesOfAMonitoringPlugin) {
  EXPECT_EQ(Run(Exchange({"check"})), kCheckOk) << out_.str();
  EXPECT_EQ(out_.str().rfind("KORVEL OK - log request answered in ", 0), 0u) << out_.str();
  EXPECT_NE(out_.str().find(" | rtt="), std::string::npos);
  const std::string line = out_.str();
  // The output is one line: a status word, a text, and after " | " the round-trip time for the
  // monitoring system.
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);

  // The stand-in service answers within the first poll: any wait is above a zero limit.
  EXPECT_EQ(Run(Exchange({"check", "--warning", "0"})), kCheckWarning) << out_.str();
  EXPECT_EQ(out_.str().rfind("KORVEL WARNING - ", 0), 0u);

  const std::string keys = dir_ / "keys.dat";
  ASSERT_EQ(Run({"genkeys", "--out", keys}), kExitOk);
  dir_.Write("body.txt", "payload");
  EXPECT_EQ(Run(Exchange({"check", "--keys", keys, "--body", dir_ / "body.txt"})), kCheckCritical)
      << "the service holds no keys yet";
  EXPECT_NE(out_.str().find("with an error: Cannot open file"), std::string::npos) << out_.str();

  serviceRunning_ = false;
  EXPECT_EQ(Run(Exchange({"check", "--timeout", "2", "--name", "chk"})), kCheckCritical);
  EXPECT_EQ(out_.str(), "KORVEL CRITICAL - no answer to the log request within 2 s (taken back)\n");
  EXPECT_FALSE(dir_.Exists("link/chk.hlf"));

  // A missing directory gives UNKNOWN, as does a command line without --response.
  EXPECT_EQ(Run({"check", "--link", dir_ / "typo", "--response", dir_ / "resp"}), kCheckUnknown);
  EXPECT_EQ(out_.str().rfind("KORVEL UNKNOWN - ", 0), 0u);
  EXPECT_EQ(Run({"check", "--link", dir_ / "link"}), kCheckUnknown) << "a wrong command line";
}

TEST_F(ClientCommand, VersionComesFromTheProject) {
  EXPECT_EQ(Run({"--version"}), kExitOk);
  // The output must be "holclient ", a non-empty version and a final line break.
  EXPECT_EQ(out_.str().rfind("holclient ", 0), 0u);
  EXPECT_EQ(out_.str().back(), '\n');
  EXPECT_GT(out_.str().size(), std::string("holclient \n").size());
}

TEST_F(ClientCommand, HelpDescribesEveryCommand) {
  // The three ways of asking for help must each name every command and the exit status section.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"help"}, {"send", "--help"}}) {
    EXPECT_EQ(Run(arguments), kExitOk);
    for (const char* word : {"send", "log", "setkeys", "genkeys", "status", "check", "--json",
                             "--no-markers", "Exit status"}) {
      EXPECT_NE(out_.str().find(word), std::string::npos) << word;
    }
  }
}

}  // namespace
}  // namespace korvel::checks
