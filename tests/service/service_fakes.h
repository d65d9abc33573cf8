/*
 * Fakes of the service platform that all share one ServiceProbe, which records what they are
 * asked, in order, as short words. FakeServiceHost hands out a FakeConnection for service runs and
 * a FakeChannel for console runs; both serve control requests from the front of probe.controls and
 * append posted ones to its back. FakeWorkerFactory builds FakeWorkers that log create, terminate,
 * wait and release, and it runs the probe's hooks. FakeEventLog keeps each written entry as kind,
 * source and text, plus its extra fields in a parallel list.
 */
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_log.h"
#include "platform/service_host.h"
#include "service/service_worker.h"

namespace korvel::testing {

// A scripted error as the status a platform call returns: no error, no failure.
inline platform::Status AsStatus(const platform::OsError& error) {
  // A failed OsError becomes the returned status; a default OsError means success for Install,
  // Uninstall and Report.
  if (error.failed()) return error;
  return platform::Ok();
}

// Everything the fakes below see, in order, as short words.
struct ServiceProbe {
  // Filled by the worker (create, terminate, wait, release), by Post (posted), by Report (state
  // names, with Stopped carrying its exit code), by ReportReady and by the host's connect and
  // console-stop calls; tests compare the whole sequence.
  std::vector<std::string> events;
  std::deque<platform::ControlRequest> controls;  // what the service manager will send
  platform::OsError connectError;                 // set: the program was started by hand
  platform::OsError reportError;                  // returned by every Report
  // Set to true only by a ConnectService that succeeds.
  bool connected = false;
  std::vector<std::string> activity;  // the status lines reported to the service manager
  // Incremented after the worker is built and before onWorkerCreated runs.
  int workersCreated = 0;
  std::function<void()> onWorkerCreated;    // runs inside the factory, on the control thread
  std::function<void()> onWorkerWaitedFor;  // runs inside WaitFor
};

// Gives the word that FakeConnection::Report records; any value outside the listed states yields
// "?".
inline const char* StateName(platform::ServiceState state) {
  switch (state) {
    case platform::ServiceState::StartPending:
      return "StartPending";
    case platform::ServiceState::Running:
      return "Running";
    case platform::ServiceState::PausePending:
      return "PausePending";
    case platform::ServiceState::Paused:
      return "Paused";
    case platform::ServiceState::ContinuePending:
      return "ContinuePending";
    case platform::ServiceState::StopPending:
      return "StopPending";
    case platform::ServiceState::Stopped:
      return "Stopped";
  }
  return "?";
}

class FakeWorker final : public service::ServiceWorker {
 public:
  // Logging on construction and on destruction lets a test see exactly when its owner drops the
  // worker.
  explicit FakeWorker(ServiceProbe& probe) : probe_(probe) { probe_.events.push_back("create"); }
  ~FakeWorker() override { probe_.events.push_back("release"); }
  void Terminate() override { probe_.events.push_back("terminate"); }
  void WaitFor() override {
    probe_.events.push_back("wait");
    if (probe_.onWorkerWaitedFor) probe_.onWorkerWaitedFor();
  }

 private:
  ServiceProbe& probe_;
};

inline service::WorkerFactory FakeWorkerFactory(ServiceProbe& probe) {
  // The probe is captured by reference, so it must outlive the factory and every worker the
  // factory makes.
  return [&probe]() -> std::unique_ptr<service::ServiceWorker> {
    auto worker = std::make_unique<FakeWorker>(probe);
    ++probe.workersCreated;
    // The hook runs after "create" is logged and after the count rises, but before the worker
    // reaches its owner.
    if (probe.onWorkerCreated) probe.onWorkerCreated();
    return worker;
  };
}

// Hands out the scripted control requests; posted ones join the end of the queue. Running out
// of requests is a test fault, answered with a stop so that the run ends.
class FakeChannel : public platform::ControlChannel {
 public:
  explicit FakeChannel(ServiceProbe& probe) : probe_(probe) {}
  platform::ControlRequest Next() override {
    // With an empty queue, the fake records a test failure and answers Stop, so the run loop ends
    // instead of asking again.
    if (probe_.controls.empty()) {
      ADD_FAILURE() << "the run asked for more control requests than the test sends";
      return {platform::ControlKind::Stop, 0};
    }
    const platform::ControlRequest request = probe_.controls.front();
    probe_.controls.pop_front();
    return request;
  }
  // A posted request is served after every scripted request already waiting.
  void Post(platform::ControlRequest request) override {
    probe_.events.push_back("posted");
    probe_.controls.push_back(request);
  }

 protected:
  ServiceProbe& probe_;
};

class FakeConnection final : public platform::ServiceConnection {
 public:
  explicit FakeConnection(ServiceProbe& probe) : channel_(probe), probe_(probe) {}
  platform::ControlRequest Next() override { return channel_.Next(); }
  void Post(platform::ControlRequest request) override { channel_.Post(request); }
  platform::Status Report(platform::ServiceState state, int exitCode) override {
    std::string word = StateName(state);
    // For example, a stop with exit code 1 is recorded as "Stopped(1)".
    if (state == platform::ServiceState::Stopped) word += "(" + std::to_string(exitCode) + ")";
    probe_.events.push_back(word);
    return AsStatus(probe_.reportError);
  }
  platform::Status ReportReady() override {
    probe_.events.push_back("ready");
    return platform::Ok();
  }
  platform::Status ReportActivity(std::string_view text) override {
    probe_.activity.emplace_back(text);
    return platform::Ok();
  }

 private:
  FakeChannel channel_;
  ServiceProbe& probe_;
};

class FakeServiceHost final : public platform::ServiceHost {
 public:
  explicit FakeServiceHost(ServiceProbe& probe) : probe_(probe) {}

  platform::Status Install(const platform::ServiceDefinition& definition) override {
    installed.push_back(definition);
    return AsStatus(installError);
  }
  platform::Status Uninstall(const std::string& name) override {
    uninstalled.push_back(name);
    return AsStatus(uninstallError);
  }
  platform::Result<std::unique_ptr<platform::ServiceConnection>> ConnectService(
      const std::string& name) override {
    probe_.events.push_back("connect " + name);
    // A connect error is returned as the failure and leaves connected false.
    if (probe_.connectError) return probe_.connectError;
    probe_.connected = true;
    return std::unique_ptr<platform::ServiceConnection>(std::make_unique<FakeConnection>(probe_));
  }
  platform::Result<std::unique_ptr<platform::ControlChannel>> CatchConsoleStop() override {
    probe_.events.push_back("catch console stop");
    return std::unique_ptr<platform::ControlChannel>(std::make_unique<FakeChannel>(probe_));
  }
  // Returns whatever the test stored in managed; it is empty unless a test sets it.
  std::optional<platform::ServiceDirectories> ManagedDirectories() override { return managed; }
  void SetUnattended() override { unattended = true; }
  void ShowInformation(std::string_view text) override { information.emplace_back(text); }
  void ShowError(std::string_view text) override { errors.emplace_back(text); }
  void ConsoleLine(std::string_view text) override { consoleLines.emplace_back(text); }

  std::vector<platform::ServiceDefinition> installed;
  std::vector<std::string> uninstalled;
  platform::OsError installError;
  platform::OsError uninstallError;
  std::vector<std::string> information;
  std::vector<std::string> errors;
  std::vector<std::string> consoleLines;
  std::optional<platform::ServiceDirectories> managed;
  bool unattended = false;

 private:
  ServiceProbe& probe_;
};

class FakeEventLog final : public platform::EventLog {
 public:
  struct Entry {
    std::string kind;
    std::string source;
    std::string text;
    bool operator==(const Entry&) const = default;
  };
  // What an entry says besides its kind, source and text.
  struct Fields {
    std::string request;
    std::string linkDir;
    std::string responseDir;
    int errorCode = 0;
    bool operator==(const Fields&) const = default;
  };
  // Error becomes "error" and every other kind becomes "information"; the views are copied into
  // strings, and fields grows in the same call so that fields[i] belongs to entries[i].
  platform::Status Write(const platform::EventEntry& entry) override {
    entries.push_back({entry.kind == platform::EventKind::Error ? "error" : "information",
                       std::string(entry.source), std::string(entry.text)});
    fields.push_back({std::string(entry.request), std::string(entry.linkDir),
                      std::string(entry.responseDir), entry.errorCode});
    return platform::Ok();
  }
  std::vector<Entry> entries;
  std::vector<Fields> fields;  // one for each entry
};

// gtest uses this to print an Entry as "kind [source] text" in failure messages.
inline void PrintTo(const FakeEventLog::Entry& entry, std::ostream* os) {
  *os << entry.kind << " [" << entry.source << "] " << entry.text;
}

}  // namespace korvel::testing
