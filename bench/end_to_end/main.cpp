// The service end to end against floors measured in the same run. Run it through
// tools/run-bench.sh, which builds everything and starts it in its own PID namespace (every
// service start ends each tarnex.exe it can see).
//
//   korvel_end_to_end_bench <bin-dir> <work-dir> [--quick]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "checks/random_source.h"
#include "checks/request_writer.h"
#include "floor.h"
#include "posix_files.h"
#include "service_run.h"

namespace korvel::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void Figure(const char* what, double value, const char* unit, const char* against = nullptr,
            double floor = 0, const char* goal = "") {
  std::printf("%-66s %9.2f %-6s", what, value, unit);
  if (against != nullptr) std::printf("  = %5.2f of the %s", value / floor, against);
  std::printf("  %s\n", goal);
  std::fflush(stdout);
}

struct Requests {
  std::string relayed;    // valid: goes through tarnex.exe
  std::string inProcess;  // fails the security check: answered by the service itself
};

class Bench {
 public:
  Bench(std::string binDir, std::string workDir, bool quick)
      : bin_(std::move(binDir)), work_(std::move(workDir)), quick_(quick), random_(7) {
    MakeDirs(work_);
    const auto keys = checks::GenerateKeyLines(random_, 8);
    const auto otherKeys = checks::GenerateKeyLines(random_, 8);
    keyFile_ = work_ + "/keys.dat";
    WriteFile(keyFile_, checks::BuildKeyReplacementRequest(keys, "keys"));
    const std::string body = "PATIENT,1\r\nLINE,2\r\n";
    requests_.relayed = checks::BuildCheckedRequest(keys, "REQUEST", "r", body, random_);
    requests_.inProcess = checks::BuildCheckedRequest(otherKeys, "REQUEST", "r", body, random_);
  }

  void Run() {
    std::printf("== floors: the protocol's file operations, no service logic\n");
    fileFloor_ = FloorRate(work_ + "/floor", quick_ ? 500 : 3000, requests_.relayed);
    Figure("file floor", fileFloor_, "req/s");
    spawnFloor_ = FloorRate(work_ + "/floor", quick_ ? 100 : 500, requests_.relayed, "/bin/true");
    Figure("spawn floor (one start of /bin/true per request)", spawnFloor_, "req/s");

    std::printf("== latency and idle CPU, specified pauses\n");
    const std::string wake = "WAKEONCHANGE=Y\n";
    Latency("WAKEONCHANGE on", wake, quick_ ? 10 : 40, true);
    Latency("WAKEONCHANGE off (fixed pauses)", "", quick_ ? 2 : 5);
    Latency("WAKEONCHANGE off, every pause 0", "FILEINTERVAL=0\nSCANPAUSE=0\nSTEPPAUSE=0\n",
            quick_ ? 10 : 40);

    std::printf("== throughput, WAKEONCHANGE on, specified pauses\n");
    const int batch = 1000;
    const auto inProcessFloor = [&] {
      return FloorRate(work_ + "/floor", quick_ ? 300 : 1000, requests_.relayed);
    };
    const auto spawnFloor = [&] {
      return FloorRate(work_ + "/floor", quick_ ? 50 : 150, requests_.relayed, "/bin/true");
    };
    BesideFloor("in-process answers, 1,000 queued at once", "file floor", "(goal >= 0.50)",
                quick_ ? 3 : 7, inProcessFloor,
                [&] { return Throughput(wake, requests_.inProcess, batch); });
    BesideFloor("relayed through tarnex.exe, 1,000 queued at once", "spawn floor", "(goal >= 0.85)",
                quick_ ? 3 : 5, spawnFloor,
                [&] { return Throughput(wake, requests_.relayed, batch); });
    if (quick_) return;
    std::printf("== 10,000 against 1,000 queued at once, WAKEONCHANGE on\n");
    BesideFloor(
        "in-process, 10,000 queued at once", "1,000 figure", "(goal 0.85 .. 1.15)", 3,
        [&] { return Throughput(wake, requests_.inProcess, batch); },
        [&] { return Throughput(wake, requests_.inProcess, 10 * batch); });
    BesideFloor(
        "relayed, 10,000 queued at once", "1,000 figure", "(goal 0.85 .. 1.15)", 3,
        [&] { return Throughput(wake, requests_.relayed, batch); },
        [&] { return Throughput(wake, requests_.relayed, 10 * batch); });

    std::printf("== resident memory across 100,000 in-process answers, WAKEONCHANGE on\n");
    Memory(wake, 10, 10000);
  }

 private:
  // The load of a shared machine changes from minute to minute, and a floor measured minutes
  // earlier says little about the figure taken now. So a figure is taken in rounds, each
  // between two fresh measurements of its floor and compared with their mean; the median
  // round counts, and the spread of the ratios is printed with it. Returns the median figure.
  template <typename FloorFn, typename FigureFn>
  double BesideFloor(const char* what, const char* against, const char* goal, int rounds,
                     FloorFn floor, FigureFn figure) {
    std::vector<std::pair<double, double>> taken;  // ratio, figure
    for (int i = 0; i < rounds; ++i) {
      const double before = floor();
      const double value = figure();
      const double floorRate = (before + floor()) / 2;
      taken.emplace_back(value / floorRate, value);
      std::printf("  round %d: %.2f req/s against a %s of %.2f req/s (%.2f)\n", i + 1, value,
                  against, floorRate, value / floorRate);
    }
    std::sort(taken.begin(), taken.end());
    const auto [ratio, value] = taken[taken.size() / 2];
    Figure(what, value, "req/s", against, value / ratio, goal);
    std::printf("%-66s %.2f .. %.2f\n", "  ratios of the rounds", taken.front().first,
                taken.back().first);
    return value;
  }

  // The latency goals (3 ms relayed, 1 ms in-process) were set on a machine whose floors took
  // 1/1,334 s (spawn) and 1/26,338 s (file) for one request. A start of a trivial program
  // costs several times that on some machines, so each figure is also printed as a multiple
  // of its floor's time measured around it, beside the multiple the goal stood for.
  static constexpr auto kIdle = std::chrono::milliseconds(50);
  static constexpr double kRelayedGoalMs = 3;
  static constexpr double kInProcessGoalMs = 1;
  static constexpr double kGoalSpawnFloorMs = 1000.0 / 1334;
  static constexpr double kGoalFileFloorMs = 1000.0 / 26338;

  // Milliseconds for one request through the floor, each after the same idle pause as the
  // latency it is compared with: the mean of its medians just before and just after it.
  double FloorMs(bool spawn, const std::function<void()>& between) {
    const auto median = [&] {
      return FloorMedianMs(work_ + "/floor", quick_ ? 20 : 40, requests_.relayed, kIdle,
                           spawn ? "/bin/true" : "");
    };
    const double before = median();
    between();
    return (before + median()) / 2;
  }

  // Median time from the drop to the response marker, one request at a time with the
  // service idle in between; then the service's CPU use while idle.
  void Latency(const char* label, const std::string& settings, int count, bool goals = false) {
    ServiceRun service(bin_, work_ + "/service", keyFile_, settings);
    Client client(service);
    for (const auto& [kind, text] : {std::pair{"relayed", &requests_.relayed},
                                     std::pair{"in-process", &requests_.inProcess}}) {
      const bool relayed = text == &requests_.relayed;
      std::vector<double> ms;
      const double floorMs = FloorMs(relayed, [&] {
        for (int i = 0; i < count; ++i) {
          std::this_thread::sleep_for(kIdle);  // the service goes idle
          const std::string name = std::string(kind) + std::to_string(i);
          const auto start = Clock::now();
          client.Drop(name, *text);
          if (!client.AwaitMarkers(1, 60)) throw std::runtime_error("no answer for " + name);
          ms.push_back(Seconds(Clock::now() - start) * 1000);
          client.Collect(name);
        }
      });
      const std::string what = std::string("median drop-to-marker, ") + kind + ", " + label;
      char goal[96] = "";
      if (goals)
        std::snprintf(
            goal, sizeof goal, "(goal <= %.0f ms, set as <= %.1f of the floor's time)",
            relayed ? kRelayedGoalMs : kInProcessGoalMs,
            relayed ? kRelayedGoalMs / kGoalSpawnFloorMs : kInProcessGoalMs / kGoalFileFloorMs);
      Figure(what.c_str(), Median(ms), "ms", relayed ? "spawn floor's time" : "file floor's time",
             floorMs, goal);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double before = service.CpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(quick_ ? 1 : 3));
    const double cpu = (service.CpuSeconds() - before) / Seconds(Clock::now() - start) * 100;
    Figure((std::string("idle CPU, ") + label).c_str(), cpu, "% core");
  }

  // Requests per second with count requests queued at once: all are dropped before the
  // service starts, so the figure is the service working through its queue, not the service
  // racing the client's drops for the directory's locks (which made short runs look slower
  // than long ones). It counts the answers between the first and the last tenth, so that
  // neither the start of the run nor its tail (the last few answers, with nothing left to
  // overlap) weighs more in a short run than in a long one. The client collects each answer
  // as its marker appears, as the floor does.
  double Throughput(const std::string& settings, const std::string& text, int count) {
    ServiceRun service(bin_, work_ + "/service", keyFile_, settings, false);
    Client client(service);
    for (int i = 0; i < count; ++i) client.Drop("t" + std::to_string(i), text);
    std::vector<Clock::time_point> arrivals;
    arrivals.reserve(static_cast<std::size_t>(count));
    service.Launch();
    if (!client.AwaitMarkers(count, 600, true, &arrivals)) {
      throw std::runtime_error("not all answered");
    }
    const std::size_t first = arrivals.size() / 10;
    const std::size_t last = arrivals.size() - 1 - arrivals.size() / 10;
    return static_cast<double>(last - first) / Seconds(arrivals[last] - arrivals[first]);
  }

  void Memory(const std::string& settings, int batches, int perBatch) {
    ServiceRun service(bin_, work_ + "/service", keyFile_, settings);
    Client client(service);
    std::vector<long> kib;
    for (int b = 0; b < batches; ++b) {
      for (int i = 0; i < perBatch; ++i) {
        client.Drop("m" + std::to_string(b) + "_" + std::to_string(i), requests_.inProcess);
      }
      if (!client.AwaitMarkers(perBatch, 600)) throw std::runtime_error("not all answered");
      client.CollectAll();
      kib.push_back(service.ResidentKiB());
      std::printf("  after %7d requests: %ld KiB\n", (b + 1) * perBatch, kib.back());
    }
    // The first batch is the warm-up.
    const auto [low, high] = std::minmax_element(kib.begin() + 1, kib.end());
    Figure("resident memory spread after warm-up (max/min - 1)",
           (static_cast<double>(*high) / static_cast<double>(*low) - 1) * 100, "%", nullptr, 0,
           "(goal <= 5)");
  }

  std::string bin_;
  std::string work_;
  bool quick_;
  checks::SeededRandom random_;
  std::string keyFile_;
  Requests requests_;
  double fileFloor_ = 0;
  double spawnFloor_ = 0;
};

}  // namespace
}  // namespace korvel::bench

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <bin-dir> <work-dir> [--quick]\n", argv[0]);
    return 64;
  }
  try {
    const bool quick = argc > 3 && std::strcmp(argv[3], "--quick") == 0;
    korvel::bench::Bench(argv[1], argv[2], quick).Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
