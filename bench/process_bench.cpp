// Costs of the process operations the worker repeats: the running test of completion (once
// or twice per row and pass), the machine-wide scan for clients at start and stop, and one
// child's whole life from start to collection.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "host/child_processes.h"
#include "platform/posix/posix_process_control.h"

namespace {

using korvel::platform::ProcessId;
using korvel::platform::posix::PosixProcessControl;

void BM_IsRunning(benchmark::State& state) {
  PosixProcessControl processes;
  const auto self = static_cast<ProcessId>(::getpid());
  for (auto _ : state) benchmark::DoNotOptimize(processes.IsRunning(self));
}
BENCHMARK(BM_IsRunning);

void BM_ListProcessIds(benchmark::State& state) {
  PosixProcessControl processes;
  for (auto _ : state) benchmark::DoNotOptimize(processes.ListProcessIds());
}
BENCHMARK(BM_ListProcessIds);

// Reads the program name of every process; there is no tarnex.exe to end here.
void BM_KillAllClientProcessesScan(benchmark::State& state) {
  PosixProcessControl processes;
  for (auto _ : state) korvel::host::KillAllClientProcesses(processes);
}
BENCHMARK(BM_KillAllClientProcessesScan);

void BM_LaunchKillRelease(benchmark::State& state) {
  PosixProcessControl processes;
  for (auto _ : state) {
    const korvel::platform::Result<ProcessId> pid = processes.Launch("/bin/sleep", {"60"});
    if (pid.failed()) {
      state.SkipWithError("cannot start /bin/sleep");
      break;
    }
    korvel::platform::IgnoreFailure(processes.Kill(pid.value()));
    processes.Release(pid.value());
  }
}
BENCHMARK(BM_LaunchKillRelease)->Unit(benchmark::kMillisecond);

}  // namespace
