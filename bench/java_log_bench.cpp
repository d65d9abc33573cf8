// Cost of answering a log request apart from its prescribed pauses: listing, reading every
// log file twice and ordering them, for a growing number of rolled-over logs.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "diagnostics/java_log.h"
#include "platform/posix/posix_file_system.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace {

// Returns the temporary directory only for HICOL_LIB_PATH and an empty string for every other
// name. Set changes nothing and reports success.
class FixedEnvironment final : public korvel::platform::ProcessEnvironment {
 public:
  explicit FixedEnvironment(std::string libraryPath) : libraryPath_(std::move(libraryPath)) {}
  std::string Get(const std::string& name) override {
    return name == "HICOL_LIB_PATH" ? libraryPath_ : std::string();
  }
  korvel::platform::Status Set(const std::string&, const std::string&) override {
    return korvel::platform::Ok();
  }

 private:
  std::string libraryPath_;
};

// The arguments are the file count and the filler bytes per file. For example, {10, 64 << 10}
// writes client.log and client.log.1 to client.log.9, each a timestamp followed by 65,536 'x'.
void BM_CollectJavaLog(benchmark::State& state) {
  const auto fileCount = static_cast<int>(state.range(0));
  const auto fileSize = static_cast<std::size_t>(state.range(1));
  korvel::testing::TempDir dir;
  // The properties file points appender A2 at logs/client.log inside the temporary directory,
  // where the rolled-over files are written below.
  dir.Write("log4j.properties", "log4j.appender.A2.File=" + dir.path() + "logs/client.log\n");
  for (int i = 0; i < fileCount; ++i) {
    // The seconds run 10 to 59 through i % 50, so in the 100-file case pairs of files carry equal
    // stamps.
    const std::string stamp = "2024-01-01 00:00:" + std::to_string(10 + i % 50) + ",000 ";
    const std::string name = i == 0 ? "logs/client.log" : "logs/client.log." + std::to_string(i);
    dir.Write(name, stamp + std::string(fileSize, 'x'));
  }
  korvel::platform::posix::PosixFileSystem files;
  korvel::testing::FakeClock clock;
  FixedEnvironment environment(dir.path());
  std::size_t answerSize = 0;
  for (auto _ : state) {
    const std::string answer = korvel::diagnostics::CollectJavaLog(files, clock, environment, 0);
    answerSize = answer.size();
    benchmark::DoNotOptimize(answer.data());
  }
  // Uses the size of the last answer for every iteration.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(answerSize));
}

BENCHMARK(BM_CollectJavaLog)
    ->Args({1, 64 << 10})
    ->Args({10, 64 << 10})
    ->Args({100, 64 << 10})
    ->Args({10, 4 << 20});

}  // namespace
