#include "checks/client_command.h"

#include <gtest/gtest.h>

#include <filesystem>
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
  void SetUp() override {
    dir_.MakeDir("svc");
    dir_.MakeDir("link");
    dir_.MakeDir("resp");
    clock_.OnPause([this](std::int32_t) {
      if (serviceRunning_) ServeOnce();
    });
  }

  void ServeOnce() {
    for (const auto& entry : fs::directory_iterator(dir_ / "link")) {
      const std::string file = entry.path().filename().string();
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
      dir_.Write("resp/" + name + ".resp", answer);
      if (useMarkers_) dir_.Write("resp/control/" + name + ".resp", "");
      ++served_;
      return;
    }
  }

  int Run(std::vector<std::string> arguments) {
    out_.str("");
    err_.str("");
    ClientIo io{files_, clock_, random_, [this] { return stdin_; }, out_, err_};
    return RunClientCommand(arguments, io);
  }

  std::vector<std::string> Exchange(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--link", dir_ / "link", "--response", dir_ / "resp"});
    return arguments;
  }

  testing::TempDir dir_;
  platform::FileSystem& files_ = platform::NativePlatform().files;
  testing::FakeClock clock_;
  SeededRandom random_{99};
  std::optional<std::string> stdin_ = std::string();
  std::ostringstream out_;
  std::ostringstream err_;
  bool serviceRunning_ = true;
  bool useMarkers_ = true;
  int served_ = 0;
};

TEST_F(ClientCommand, GenKeysSetKeysAndSendRoundTrip) {
  const std::string keys = dir_ / "keys.dat";
  ASSERT_EQ(Run({"genkeys", "--out", keys, "--lines", "5"}), kExitOk) << err_.str();
  EXPECT_TRUE(testing::OnlyOwnerCanAccess(keys));
  const std::vector<std::string> block = ReadKeyBlock(files_, keys);
  EXPECT_EQ(block.size(), 5u);

  ASSERT_EQ(Run(Exchange({"setkeys", "--keys", keys, "--name", "rk"})), kExitOk) << err_.str();
  EXPECT_EQ(out_.str(), "OK");
  EXPECT_EQ(ReadKeyBlock(files_, dir_ / "svc/cc.dat"), block);
  // The client removed what it read.
  EXPECT_FALSE(dir_.Exists("resp/rk.resp"));
  EXPECT_FALSE(dir_.Exists("resp/control/rk.resp"));

  dir_.Write("body.txt", "line one\r\nline two\r\n");
  EXPECT_EQ(Run(Exchange({"send", "--keys", keys, "--body", dir_ / "body.txt"})), kExitOk)
      << err_.str();
  EXPECT_EQ(out_.str(), "OK\r\nchild answer");

  stdin_ = "from standard input\n";
  EXPECT_EQ(Run(Exchange({"send", "--keys", keys, "--body", "-", "--kind", "QUERY"})), kExitOk);
  EXPECT_EQ(Run(Exchange({"send", "--keys=" + keys, "--name=n1"})), kExitOk);
  EXPECT_EQ(served_, 4);
}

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
  EXPECT_FALSE(dir_.Exists("link/control"));
  EXPECT_FALSE(dir_.Exists("resp/control"));
}

TEST_F(ClientCommand, StaleResponseOfTheSameNameIsNotTakenForTheAnswer) {
  dir_.Write("resp/lg.resp", "ERROR\r\nstale");
  dir_.Write("resp/control/lg.resp", "");
  EXPECT_EQ(Run(Exchange({"log", "--name", "lg"})), kExitOk);
  EXPECT_EQ(out_.str(), "OK\r\nlog text");
}

TEST_F(ClientCommand, TimeOutTakesTheRequestBackAndExitsTwo) {
  serviceRunning_ = false;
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
  EXPECT_EQ(Run({"genkeys", "--out", dir_ / "k.dat"}), kExitNotSent);  // no silent overwrite
  EXPECT_EQ(Run({"genkeys", "--out", dir_ / "k.dat", "--force"}), kExitOk);
  stdin_ = std::nullopt;
  EXPECT_EQ(Run(Exchange({"send", "--keys", dir_ / "k.dat"})), kExitNotSent);
  stdin_ = "x getjavalog, y";
  EXPECT_EQ(Run(Exchange({"send", "--keys", dir_ / "k.dat"})), kExitNotSent);
  dir_.Write("link/busy.hlq", "queued");
  EXPECT_EQ(Run(Exchange({"log", "--name", "busy"})), kExitNotSent);
  EXPECT_EQ(served_, 0);
}

TEST_F(ClientCommand, UsageErrorsExitSixtyFour) {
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
    EXPECT_EQ(Run(arguments), kExitUsage) << util::JoinLinesCrLf(arguments);
    EXPECT_NE(err_.str().find("--help"), std::string::npos);
  }
  EXPECT_EQ(served_, 0);
}

TEST_F(ClientCommand, HelpDescribesEveryCommand) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"help"}, {"send", "--help"}}) {
    EXPECT_EQ(Run(arguments), kExitOk);
    for (const char* word : {"send", "log", "setkeys", "genkeys", "--no-markers", "Exit status"}) {
      EXPECT_NE(out_.str().find(word), std::string::npos) << word;
    }
  }
}

}  // namespace
}  // namespace korvel::checks
