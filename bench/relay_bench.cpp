// Cost of the relay's own work per request, with every pause set to zero: intake, dispatch
// (classification included), completion and publication of n requests in one pass.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "checks/random_source.h"
#include "checks/request_writer.h"
#include "platform/posix/posix_backend.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process_environment.h"
#include "relay/worker.h"
#include "support/fake_clock.h"
#include "support/fake_process_control.h"
#include "support/temp_dir.h"

namespace {

using namespace korvel;

// Accepts every entry and keeps nothing, so event logging adds no file work to the measured pass.
class NullEventLog final : public platform::EventLog {
 public:
  platform::Status Write(const platform::EventEntry&) override { return platform::Ok(); }
};

// range(0) is n. Each iteration writes the n requests and their markers outside the timed region,
// then times a single RunPass over all of them.
void BM_PassOverRequests(benchmark::State& state) {
  const auto requests = static_cast<int>(state.range(0));
  testing::TempDir dir;
  checks::SeededRandom random(1);
  const auto keys = checks::GenerateKeyLines(random, 8);
  dir.Write("cc.dat", checks::BuildKeyReplacementRequest(keys, "keys"));
  // dir.path() ends in a delimiter, and the launch hook below uses it as a prefix. The settings
  // need the root without that delimiter so that "/link" and "/response" can be appended.
  const std::string root = dir.path().substr(0, dir.path().size() - 1);
  dir.Write("korvelholsvc.inf", "LINKFILEDIR=" + root + "/link\nRESPONSEDIR=" + root +
                                    "/response\nFILEINTERVAL=0\nSCANPAUSE=0\nSTEPPAUSE=0\n"
                                    "FILESPERCYCLE=-1\n");
  // The request texts are built once, before any timing, so building their checksums is not
  // measured. The seed is fixed, so every run sends the same texts.
  std::vector<std::string> texts;
  for (int i = 0; i < requests; ++i) {
    texts.push_back(
        checks::BuildCheckedRequest(keys, "REQUEST", "r", "PATIENT,1\r\nLINE\r\n", random));
  }

  platform::posix::PosixFileSystem files;
  testing::FakeClock clock;
  testing::FakeProcessControl processes;
  platform::posix::PosixProcessEnvironment environment;
  NullEventLog events;
  platform::Platform platform{files, clock, processes, environment, events};
  // The "child" answers as soon as it starts.
  processes.OnLaunch([&](const testing::FakeProcessControl::LaunchCall& call) {
    // Argument 0 is taken as the request path, whose stem names the answer file, and argument 1 as
    // the directory prefix for "<stem>.rest". The prefix must lie under dir, because Write is
    // given the part after dir.path().
    std::string raw = call.arguments[0];
    raw = call.arguments[1] + std::filesystem::path(raw).stem().string() + ".rest";
    dir.Write(raw.substr(dir.path().size()), "OK\r\nanswer");
  });
  relay::WorkerOptions options;
  options.home = relay::HomeBesideExecutable(dir / "korvelholsvc");
  relay::Worker worker(platform, options);
  // Home is derived from dir/korvelholsvc, so the settings written into dir above are the ones
  // loaded here.
  worker.LoadSettings();

  for (auto _ : state) {
    state.PauseTiming();
    // Removes the previous iteration's responses, so that every pass starts from the same files.
    std::filesystem::remove_all(dir / "response");
    for (int i = 0; i < requests; ++i) {
      const std::string name = "req" + std::to_string(i);
      dir.Write("link/" + name + ".hlf", texts[static_cast<std::size_t>(i)]);
      dir.Write("link/control/" + name + ".hlf", "");
    }
    state.ResumeTiming();
    worker.RunPass();
  }
  // One item is one request: iterations times n.
  state.SetItemsProcessed(state.iterations() * requests);
}
BENCHMARK(BM_PassOverRequests)->Arg(1)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
