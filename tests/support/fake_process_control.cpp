/*
 * Implements the scripted process table. Launch takes ids from the script or a counter, and every
 * Launch, Kill and Release goes into one call log. A map of processes is kept alongside a
 * first-seen order used for listing. Whether an id is listed, running or released comes from each
 * process's state and flags together with that log. Test-side mistakes, such as reusing an id that
 * is still taken, are reported as non-fatal gtest failures rather than as errors returned to the
 * code under test.
 */
#include "fake_process_control.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvel::testing {

namespace {

platform::OsError NoSuchProcess(platform::ProcessId id) {
  return {platform::OsErrorKind::Other, 3, "No such process", std::to_string(id)};
}

}  // namespace

platform::Result<platform::ProcessId> FakeProcessControl::Launch(
    const std::string& program, const std::vector<std::string>& arguments) {
  // An empty optional from the script stands for a failed start. It is still logged, with id 0 in
  // the call log and no process entry.
  std::optional<ProcessId> result;
  if (!script_.empty()) {
    result = script_.front();
    script_.pop_front();
  } else {
    result = nextId_++;
  }
  launches_.push_back({program, arguments, result});
  calls_.push_back({Call::Kind::Launch, result.value_or(0), false});
  if (!result) {
    return platform::OsError{platform::OsErrorKind::FileNotFound, 2, "No such file or directory",
                             program};
  }

  const auto existing = processes_.find(*result);
  // A scripted id that the machine still lists is reported as a test failure. The launch still
  // goes on and overwrites the entry, which also clears its released flag.
  if (existing != processes_.end() && Listed(existing->second)) {
    ADD_FAILURE() << "scripted launch id " << *result << " is still taken by a process";
  }
  // order_ keeps the first-seen position, so an id launched again keeps its original place in
  // ListProcessIds.
  if (existing == processes_.end()) order_.push_back(*result);
  processes_[*result] = Process{launchedName_, State::Running, true, false};
  if (onLaunch_) onLaunch_(launches_.back());
  return *result;
}

platform::Result<std::vector<platform::ProcessId>> FakeProcessControl::ListProcessIds() {
  std::vector<ProcessId> ids;
  for (const ProcessId id : order_) {
    const auto it = processes_.find(id);
    if (it != processes_.end() && Listed(it->second)) ids.push_back(id);
  }
  return ids;
}

bool FakeProcessControl::IsRunning(ProcessId id) {
  const auto it = processes_.find(id);
  return it != processes_.end() && it->second.state == State::Running;
}

platform::Result<std::string> FakeProcessControl::ExeName(ProcessId id) {
  const auto it = processes_.find(id);
  if (it == processes_.end() || it->second.state != State::Running) return NoSuchProcess(id);
  return it->second.exeName;
}

platform::Status FakeProcessControl::Kill(ProcessId id) {
  // Taken from the log before this Kill is appended, so a test can see a kill sent after the
  // service had already given the id up.
  const bool afterRelease = WasReleased(id);
  calls_.push_back({Call::Kind::Kill, id, afterRelease});
  const auto it = processes_.find(id);
  if (it == processes_.end() || !Listed(it->second)) return NoSuchProcess(id);
  // An ended child that is still listed accepts the kill and stays Ended; only a running process
  // becomes Killed.
  if (it->second.state == State::Running) it->second.state = State::Killed;
  return platform::Ok();
}

void FakeProcessControl::Release(ProcessId id) {
  calls_.push_back({Call::Kind::Release, id, false});
  const auto it = processes_.find(id);
  // Releasing an id the service never started is logged but changes no process.
  if (it == processes_.end() || !it->second.startedByService) return;
  it->second.released = true;
}

void FakeProcessControl::AddProcess(ProcessId id, std::string exeName) {
  if (processes_.count(id) == 0) order_.push_back(id);
  processes_[id] = Process{std::move(exeName), State::Running, false, false};
}

void FakeProcessControl::SetExeName(ProcessId id, std::string exeName) {
  const auto it = processes_.find(id);
  if (it == processes_.end()) {
    AddProcess(id, std::move(exeName));
  } else {
    it->second.exeName = std::move(exeName);
  }
}

void FakeProcessControl::ReuseId(ProcessId id, std::string exeName) {
  const auto it = processes_.find(id);
  // Reuse is valid only for a service child that was released since its last launch and is no
  // longer running. Each broken condition is reported, but the id is replaced by a fresh unstarted
  // process either way.
  if (it == processes_.end() || !it->second.startedByService || !WasReleased(id)) {
    ADD_FAILURE() << "id " << id << " was not a child released by the service";
  } else if (it->second.state == State::Running) {
    ADD_FAILURE() << "id " << id << " cannot be reused while its child still runs";
  }
  AddProcess(id, std::move(exeName));
}

std::vector<platform::ProcessId> FakeProcessControl::killed() const {
  std::vector<ProcessId> ids;
  for (const Call& call : calls_) {
    if (call.kind == Call::Kind::Kill) ids.push_back(call.id);
  }
  return ids;
}

std::vector<platform::ProcessId> FakeProcessControl::released() const {
  std::vector<ProcessId> ids;
  for (const Call& call : calls_) {
    if (call.kind == Call::Kind::Release) ids.push_back(call.id);
  }
  return ids;
}

std::optional<FakeProcessControl::State> FakeProcessControl::StateOf(ProcessId id) const {
  const auto it = processes_.find(id);
  if (it == processes_.end()) return std::nullopt;
  return it->second.state;
}

bool FakeProcessControl::WasReleased(ProcessId id) const {
  // Released since the service last launched a child with this id.
  bool released = false;
  // The latest Launch or Release for the id decides the result. For example, launch 1000, release
  // 1000, launch 1000 again gives false.
  for (const Call& call : calls_) {
    if (call.id != id) continue;
    if (call.kind == Call::Kind::Launch) released = false;
    if (call.kind == Call::Kind::Release) released = true;
  }
  return released;
}

void FakeProcessControl::SetState(ProcessId id, State state) {
  const auto it = processes_.find(id);
  if (it == processes_.end()) {
    ADD_FAILURE() << "no process with id " << id;
    return;
  }
  it->second.state = state;
}

bool FakeProcessControl::Listed(const Process& process) const {
  // A service child that has not been released stays listed even after it ends.
  return process.state == State::Running || (process.startedByService && !process.released);
}

}  // namespace korvel::testing
