#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_control.h"

namespace korvel::testing {

// A scripted process table for unit tests. Launches are recorded and answered with
// scripted ids (by default 1000, 1001, ...); a test places further processes on the
// "machine", ends them, renames them, and lets an id be reused after its release. Every
// Launch, Kill and Release call is logged in order.
//
// Like the real backend, a started child that has ended keeps its id (still listed, no
// longer running, no name) until it is released; other ended processes vanish at once.
class FakeProcessControl final : public platform::ProcessControl {
 public:
  using ProcessId = platform::ProcessId;

  struct LaunchCall {
    std::string program;
    std::vector<std::string> arguments;
    std::optional<ProcessId> result;
  };

  struct Call {
    enum class Kind { Launch, Kill, Release };
    Kind kind = Kind::Launch;
    ProcessId id = 0;           // Launch: the id handed out (0 for a failed start)
    bool afterRelease = false;  // Kill: the id had already been released by the service
  };

  enum class State { Running, Ended, Killed };

  // platform::ProcessControl
  platform::Result<ProcessId> Launch(const std::string& program,
                                     const std::vector<std::string>& arguments) override;
  platform::Result<std::vector<ProcessId>> ListProcessIds() override;
  bool IsRunning(ProcessId id) override;
  platform::Result<std::string> ExeName(ProcessId id) override;
  platform::Status Kill(ProcessId id) override;
  void Release(ProcessId id) override;

  // Scripting. The next launches return these results in order (nothing: a failed start);
  // once the script is used up, ids count on from the last automatic one.
  void ScriptLaunch(std::optional<ProcessId> result) { script_.push_back(result); }
  // Name that launched children get (default "tarnex.exe").
  void SetLaunchedExeName(std::string name) { launchedName_ = std::move(name); }
  // Called after each successful launch, e.g. to have the "child" write its answer.
  void OnLaunch(std::function<void(const LaunchCall&)> hook) { onLaunch_ = std::move(hook); }
  // A running process that the service did not start.
  void AddProcess(ProcessId id, std::string exeName);
  void SetExeName(ProcessId id, std::string exeName);
  void MarkRunning(ProcessId id) { SetState(id, State::Running); }
  void MarkEnded(ProcessId id) { SetState(id, State::Ended); }
  // After the service released id: a different, running process now carries it.
  void ReuseId(ProcessId id, std::string exeName);

  // Observation.
  const std::vector<LaunchCall>& launches() const { return launches_; }
  const std::vector<Call>& calls() const { return calls_; }
  std::vector<ProcessId> killed() const;
  std::vector<ProcessId> released() const;
  // State of the process last known under id; nothing when there never was one.
  std::optional<State> StateOf(ProcessId id) const;
  bool WasReleased(ProcessId id) const;

 private:
  struct Process {
    std::string exeName;
    State state = State::Running;
    bool startedByService = false;
    bool released = false;
  };

  void SetState(ProcessId id, State state);
  // A process that is on the machine's list: running, or an ended child not yet released.
  bool Listed(const Process& process) const;

  std::map<ProcessId, Process> processes_;
  std::vector<ProcessId> order_;  // listing order: when each id was first seen
  std::deque<std::optional<ProcessId>> script_;
  ProcessId nextId_ = 1000;
  std::string launchedName_ = "tarnex.exe";
  std::function<void(const LaunchCall&)> onLaunch_;
  std::vector<LaunchCall> launches_;
  std::vector<Call> calls_;
};

}  // namespace korvel::testing
