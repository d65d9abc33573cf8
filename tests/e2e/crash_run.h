// The crash run of both platforms: the service started in the foreground again and again
// while requests flow, ended by force at a random moment each time, then left to finish; every
// request must have exactly one answer, its own child's or "Internal Error".
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "checks/random_source.h"
#include "checks/request_writer.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace korvel {

struct CrashPlan {
  int requests = 0;
  int kills = 0;
  // Each kill comes at a random moment this long at most after the start.
  std::chrono::milliseconds killWithin{0};
};

class CrashRunTest : public ::testing::Test {
 protected:
  // Ends the service by force, as a crash would.
  using Kill = std::function<void(testing::BackgroundProgram&)>;

  void SetUp() override {
    std::filesystem::copy_file(KORVEL_SERVICE_PROGRAM, dir_ / kServiceFile);
    std::filesystem::copy_file(KORVEL_CHILD_PROGRAM, dir_ / "tarnex.exe");
    dir_.MakeDir("link/control");
    dir_.MakeDir("response/control");
    dir_.Write("cc.dat", checks::BuildKeyReplacementRequest(keys_, "keys"));
    dir_.Write("korvelholsvc.inf", "LINKFILEDIR=" + dir_ / "link" +
                                       "\nRESPONSEDIR=" + dir_ / "response" +
                                       "\nFILEINTERVAL=5\nSTEPPAUSE=2\nSCANPAUSE=0\n"
                                       "FILESPERCYCLE=8\n");
  }

  void Run(const CrashPlan& plan, const Kill& kill) {
    using namespace std::chrono_literals;
    std::mt19937 timing(std::random_device{}());
    int dropped = 0;
    int killedAfterStart = 0;
    for (int round = 0; round < plan.kills; ++round) {
      for (const int end = dropped + plan.requests / plan.kills; dropped < end; ++dropped) {
        Drop(dropped);
      }
      const auto service = Start(round);
      // Killed at a random moment of its work: starting, recovering, relaying.
      std::this_thread::sleep_for(
          std::chrono::milliseconds(timing() % static_cast<unsigned>(plan.killWithin.count())));
      kill(*service);
      ASSERT_TRUE(service->Wait(60s).has_value());
      killedAfterStart += Console(round).find("started") != std::string::npos;
    }
    for (; dropped < plan.requests; ++dropped) Drop(dropped);
    const auto service = Start(plan.kills);
    // Started: its stop is heeded from here on, and the recovery has run.
    ASSERT_TRUE(testing::WaitUntil(
        [&] { return Console(plan.kills).find("started") != std::string::npos; }, 120s));
    ASSERT_TRUE(testing::WaitUntil([&] { return Answered(plan.requests) == plan.requests; }, 300s))
        << Answered(plan.requests) << " of " << plan.requests << " answered";
    service->Signal(SIGTERM);
    ASSERT_EQ(service->Wait(120s).value_or(-2), 0) << Console(plan.kills);

    int own = 0;
    for (int i = 0; i < plan.requests; ++i) {
      const std::string answer = dir_.Read("response/" + Name(i) + ".resp");
      // Its own child's answer (the stand-in echoes the body), or the service's own.
      if (answer == "OK\r\n" + Body(i)) {
        ++own;
      } else {
        EXPECT_EQ(answer, "ERROR\r\nInternal Error\r\n") << History(i, plan.kills);
      }
    }
    EXPECT_GT(own, 0);
    // Nothing stranded, nothing half done.
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "link")) {
      EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
    // (A child ended with its service while it wrote may leave its own passing file: that is
    // the child's, never a request's.)
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "response")) {
      const std::string extension = entry.path().extension().string();
      EXPECT_TRUE(entry.is_directory() || extension == ".resp" || extension == ".part")
          << entry.path();
    }
    // Exactly once: no answer took its final name twice.
    int publications = 0;
    for (int i = 0; i < plan.requests; ++i) {
      int published = 0;
      const std::string line = "published " + dir_ / ("response/" + Name(i) + ".resp");
      for (int round = 0; round <= plan.kills; ++round) {
        const std::string log = Console(round);
        for (std::size_t at = log.find(line); at != std::string::npos;
             at = log.find(line, at + 1)) {
          const std::size_t after = at + line.size();
          published += after < log.size() && (log[after] == '\n' || log[after] == '\r');
        }
      }
      EXPECT_LE(published, 1) << History(i, plan.kills);
      publications += published;
    }
    EXPECT_GT(publications, 0) << "the console logs name no publication at all";
    std::cout << "[ figures  ] " << plan.requests << " requests, " << plan.kills << " kills ("
              << killedAfterStart << " after the start was reported), " << plan.requests
              << " answered, " << plan.requests - own << " Internal Error, 0 lost\n";
  }

 private:
  // The service program under the name it was built with ("korvelholsvc", "korvelholsvc.exe").
  const std::string kServiceFile =
      std::filesystem::path(KORVEL_SERVICE_PROGRAM).filename().string();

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

  std::string ConsoleName(int round) const { return "console-" + std::to_string(round) + ".log"; }
  std::string Console(int round) const {
    return dir_.Exists(ConsoleName(round)) ? dir_.Read(ConsoleName(round)) : "";
  }

  std::unique_ptr<testing::BackgroundProgram> Start(int round) {
    return std::make_unique<testing::BackgroundProgram>(
        dir_ / kServiceFile, std::vector<std::string>{"/CONSOLE"}, dir_ / ConsoleName(round));
  }

  // What every run's console said about request i, for a failure's message.
  std::string History(int i, int kills) const {
    std::string history = Name(i) + ":\n";
    const std::string name = Name(i) + ".";
    for (int round = 0; round <= kills; ++round) {
      const std::string log = Console(round);
      for (std::size_t start = 0; start < log.size();) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.find(name) != std::string::npos) {
          history += "  run " + std::to_string(round) + ": " + line + "\n";
        }
        start = end + 1;
      }
    }
    return history;
  }

  int Answered(int requests) const {
    int count = 0;
    for (int i = 0; i < requests; ++i) {
      count += dir_.Exists("response/control/" + Name(i) + ".resp");
    }
    return count;
  }

  checks::SeededRandom random_{11};
  std::vector<std::string> keys_ = checks::GenerateKeyLines(random_, 6);
  testing::TempDir dir_;
};

}  // namespace korvel
