#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "checks/random_source.h"
#include "checks/request_writer.h"
#include "platform/platform.h"
#include "relay/worker.h"
#include "support/fake_change_watch.h"
#include "support/fake_clock.h"
#include "support/fake_machine_environment.h"
#include "support/fake_process_control.h"
#include "support/fault_injection.h"
#include "support/held_open_file.h"
#include "support/temp_dir.h"

namespace korvel::relay {

class NullEventLog final : public platform::EventLog {
 public:
  platform::Status Write(const platform::EventEntry&) override { return platform::Ok(); }
};

class RecordingObserver final : public WorkerObserver {
 public:
  void Trace(std::string_view line) override { traces.emplace_back(line); }
  void StartupFailed(const std::string& message) override { startupFailures.push_back(message); }
  void ErrorFileUnwritable(const std::string& failure, const std::string&) override {
    unwritten.push_back(failure);
  }
  void Warning(const std::string& message) override { warnings.push_back(message); }
  void Started(const WorkerSettings&, const std::vector<DirectoryPair>& pairs) override {
    events.push_back("started " + std::to_string(pairs.size()));
  }
  void Handover(const RequestHandover& handover) override {
    events.push_back("handover " + std::string(handover.fileName) + " of " + handover.pair.linkDir);
  }
  void PassEnded(const PassReport& report) override {
    events.push_back(report.failure ? "pass failed: " + *report.failure : "pass completed");
    failureCodes.push_back(report.failureCode);
  }
  void Stopped() override { events.push_back("stopped"); }
  std::vector<std::string> traces;
  std::vector<std::string> startupFailures;
  std::vector<std::string> unwritten;
  std::vector<std::string> warnings;
  std::vector<std::string> events;  // start, hand-overs, pass ends and stop, in order
  std::vector<int> failureCodes;    // of each pass end
};

// A file held open by another process, as a writer or as a reader.
using HeldFile = testing::HeldOpenFile;
constexpr HeldFile::Mode kHeldByWriter = HeldFile::Mode::Writer;
constexpr HeldFile::Mode kHeldByReader = HeldFile::Mode::Reader;

// A worker over a temporary executable directory, with the real file system, a fake clock
// and a scripted process table. Requests are written with keys the test holds.
class RelayTest : public ::testing::Test {
 protected:
  RelayTest() : random_(42), keys_(checks::GenerateKeyLines(random_, 6)) {
    dir_.Write("cc.dat", checks::BuildKeyReplacementRequest(keys_, "keys"));
    dir_.MakeDir("link");
    dir_.MakeDir("response");
  }

  // Settings lines; "@/" stands for the temporary directory with its native delimiter.
  void Settings(std::string text = "") {
    text = "LINKFILEDIR=@/link\nRESPONSEDIR=@/response\n" + text;
    for (std::size_t at; (at = text.find("@/")) != std::string::npos;) {
      text.replace(at, 2, dir_.path());
    }
    dir_.Write("korvelholsvc.inf", text);
  }

  Worker& MakeWorker() {
    WorkerOptions options;
    options.home = HomeBesideExecutable(dir_ / "korvelholsvc");
    options.observer = &observer_;
    options.openMachineEnvironment = [this](const std::string&) {
      return std::make_unique<testing::FakeMachineEnvironment>(machine_);
    };
    options.openChangeWatch = [this] {
      return platform::Result<std::unique_ptr<platform::ChangeWatch>>(watch_.Share());
    };
    worker_ = std::make_unique<Worker>(platform_, options);
    return *worker_;
  }

  // A started worker, with the pauses of its start-up forgotten.
  Worker& Started(const std::string& settings = "") {
    Settings(settings);
    Worker& worker = MakeWorker();
    worker.LoadSettings();
    clock_.ClearPauses();
    return worker;
  }

  RelayContext Context() { return worker_->Context(); }

  std::string ValidRequest(std::string_view body = "BODY\r\n") {
    return checks::BuildCheckedRequest(keys_, "REQUEST", "x", body, random_);
  }

  // Drops a request as a client does with control markers.
  void Drop(const std::string& name, const std::string& text, const std::string& link = "link/") {
    dir_.Write(link + name + ".hlf", text);
    dir_.Write(link + "control/" + name + ".hlf", "");
  }

  void Queue(const std::string& name, const std::string& text) {
    dir_.Write("link/" + name + ".hlq", text);
  }

  // Drops a request under each name and runs one pass in which every "child" answers with the
  // taken request's name the moment it starts: each name must come through as one argument
  // and be published under its own name.
  void ExpectRelayedInOnePass(const std::vector<std::string>& names) {
    processes_.OnLaunch([&](const testing::FakeProcessControl::LaunchCall& call) {
      const std::string taken = call.arguments[0].substr((dir_ / "link/").size());
      dir_.Write("response/" + taken.substr(0, taken.size() - 4) + ".rest", "OK\r\n" + taken);
    });
    Worker& worker = Started();
    for (const auto& name : names) Drop(name, ValidRequest());
    worker.RunPass();
    ASSERT_EQ(processes_.launches().size(), names.size());
    for (const auto& name : names) {
      EXPECT_EQ(dir_.Read("response/" + name + ".resp"), "OK\r\n" + name + ".hlt") << name;
      EXPECT_TRUE(dir_.Exists("response/control/" + name + ".resp")) << name;
      EXPECT_FALSE(dir_.Exists("link/" + name + ".hlt")) << name;
    }
    for (const auto& launch : processes_.launches()) EXPECT_EQ(launch.arguments.size(), 3u);
  }

  std::string ErrorFile() const { return dir_.Exists("error.txt") ? dir_.Read("error.txt") : ""; }

  testing::TempDir dir_;
  // The real file system, through an injector that fails chosen calls when a test arms it.
  testing::FaultInjectingFileSystem faults_{platform::NativePlatform().files};
  platform::FileSystem& files_ = faults_;
  testing::FakeClock clock_;
  testing::FakeChangeWatch watch_{clock_};  // the notifications that WAKEONCHANGE waits for
  testing::FakeProcessControl processes_;
  platform::ProcessEnvironment& environment_ = platform::NativePlatform().environment;
  testing::MachineValues machine_;
  NullEventLog events_;
  platform::Platform platform_{files_, clock_, processes_, environment_, events_};
  RecordingObserver observer_;
  checks::SeededRandom random_;
  std::vector<std::string> keys_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace korvel::relay
