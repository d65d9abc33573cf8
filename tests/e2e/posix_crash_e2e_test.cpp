// The service killed with SIGKILL again and again while requests flow, and started anew each
// time: every request still gets exactly one answer, its own child's or "Internal Error".
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <random>
#include <regex>

#include "checks/random_source.h"
#include "checks/request_writer.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRequests = 180;
constexpr int kKills = 36;
constexpr std::string_view kInternalError = "ERROR\r\nInternal Error\r\n";

class CrashEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(KORVEL_SERVICE_PROGRAM, dir_ / "korvelholsvc");
    fs::copy_file(KORVEL_CHILD_PROGRAM, dir_ / "tarnex.exe");
    dir_.MakeDir("link/control");
    dir_.MakeDir("response/control");
    dir_.Write("cc.dat", checks::BuildKeyReplacementRequest(keys_, "keys"));
    dir_.Write("korvelholsvc.inf", "LINKFILEDIR=" + dir_ / "link" + "\nRESPONSEDIR=" +
                                       dir_ / "response" +
                                       "\nFILEINTERVAL=5\nSTEPPAUSE=2\nSCANPAUSE=0\n"
                                       "FILESPERCYCLE=8\n");
  }

  std::string Name(int i) const { return "req" + std::to_string(i); }
  std::string Body(int i) const {
    // Every third child takes a while, so that kills find children at work.
    return "BODY " + std::to_string(i) + "\r\n" + (i % 3 == 0 ? "TARNEX:SLOW=150\r\n" : "");
  }

  // Drops request i as a client does: the request file, then its marker.
  void Drop(int i) {
    dir_.Write("link/" + Name(i) + ".hlf",
               checks::BuildCheckedRequest(keys_, "REQUEST", Name(i), Body(i), random_));
    dir_.Write("link/control/" + Name(i) + ".hlf", "");
  }

  std::unique_ptr<testing::BackgroundProgram> Start(int round) {
    return std::make_unique<testing::BackgroundProgram>(
        dir_ / "korvelholsvc", std::vector<std::string>{"/CONSOLE"},
        dir_ / ("console-" + std::to_string(round) + ".log"));
  }

  int Answered() const {
    int count = 0;
    for (int i = 0; i < kRequests; ++i) count += dir_.Exists("response/control/" + Name(i) + ".resp");
    return count;
  }

  checks::SeededRandom random_{11};
  std::vector<std::string> keys_ = checks::GenerateKeyLines(random_, 6);
  testing::TempDir dir_;
};

TEST_F(CrashEndToEndTest, EveryRequestIsAnsweredExactlyOnceAcrossKills) {
  std::mt19937 timing(std::random_device{}());
  int dropped = 0;
  for (int round = 0; round < kKills; ++round) {
    for (const int end = dropped + kRequests / kKills; dropped < end; ++dropped) Drop(dropped);
    const auto service = Start(round);
    // Killed at a random moment of its work: starting, recovering, relaying.
    std::this_thread::sleep_for(std::chrono::milliseconds(timing() % 400));
    service->Signal(SIGKILL);
    ASSERT_TRUE(service->Wait(30s).has_value());
  }
  for (; dropped < kRequests; ++dropped) Drop(dropped);
  const auto service = Start(kKills);
  const std::string console = "console-" + std::to_string(kKills) + ".log";
  // Started: its stop signal is caught from here on, and the recovery has run.
  ASSERT_TRUE(testing::WaitUntil(
      [&] {
        return dir_.Exists(console) && dir_.Read(console).find("started") != std::string::npos;
      },
      60s));
  ASSERT_TRUE(testing::WaitUntil([&] { return Answered() == kRequests; }, 120s))
      << Answered() << " of " << kRequests << " answered";
  service->Signal(SIGTERM);
  ASSERT_EQ(service->Wait(60s).value_or(-2), 0)
      << dir_.Read(console);

  int own = 0;
  for (int i = 0; i < kRequests; ++i) {
    const std::string answer = dir_.Read("response/" + Name(i) + ".resp");
    // Its own child's answer (the stand-in echoes the body), or the service's own.
    if (answer == "OK\r\n" + Body(i)) {
      ++own;
    } else {
      EXPECT_EQ(answer, kInternalError) << Name(i);
    }
  }
  EXPECT_GT(own, 0);
  // Nothing stranded, nothing half done.
  for (const auto& entry : fs::directory_iterator(dir_ / "link")) {
    EXPECT_TRUE(entry.is_directory()) << entry.path();
  }
  for (const auto& entry : fs::directory_iterator(dir_ / "response")) {
    EXPECT_TRUE(entry.is_directory() || entry.path().extension() == ".resp") << entry.path();
  }
  // Exactly once: no answer took its final name twice.
  int publications = 0;
  for (int i = 0; i < kRequests; ++i) {
    int published = 0;
    for (int round = 0; round <= kKills; ++round) {
      const std::string log = dir_.Read("console-" + std::to_string(round) + ".log");
      const std::string line = "published " + dir_ / ("response/" + Name(i) + ".resp") + "\n";
      for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        ++published;
      }
    }
    EXPECT_LE(published, 1) << Name(i);
    publications += published;
  }
  EXPECT_GT(publications, 0) << "the console logs name no publication at all";
  std::cout << "[ figures  ] " << kRequests << " requests, " << kKills << " kills, " << kRequests
            << " answered, " << kRequests - own << " Internal Error, 0 lost\n";
}

}  // namespace
}  // namespace korvel
