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
    Latency("WAKEONCHANGE on", wake, quick_ ? 10 : 40);
    Latency("WAKEONCHANGE off (fixed pauses)", "", quick_ ? 2 : 5);
    Latency("WAKEONCHANGE off, every pause 0", "FILEINTERVAL=0\nSCANPAUSE=0\nSTEPPAUSE=0\n",
            quick_ ? 10 : 40);

    std::printf("== throughput, WAKEONCHANGE on, specified pauses\n");
    const int batch = 1000;
    const double inProcess = BesideFloor(
        "in-process answers, 1,000 dropped at once", "file floor", "(goal >= 0.50)",
        [&] { return FloorRate(work_ + "/floor", quick_ ? 500 : 1000, requests_.relayed); },
        [&] { return Throughput(wake, requests_.inProcess, batch); });
    const double relayed = BesideFloor(
        "relayed through tarnex.exe, 1,000 dropped at once", "spawn floor", "(goal >= 0.85)",
        [&] {
          return FloorRate(work_ + "/floor", quick_ ? 100 : 200, requests_.relayed, "/bin/true");
        },
        [&] { return Throughput(wake, requests_.relayed, batch); });
    if (quick_) return;
    const double relayed10k = Throughput(wake, requests_.relayed, 10 * batch);
    Figure("relayed, 10,000 dropped at once", relayed10k, "req/s", "1,000 figure", relayed,
           "(goal 0.85 .. 1.15)");
    const double inProcess10k = Throughput(wake, requests_.inProcess, 10 * batch);
    Figure("in-process, 10,000 dropped at once", inProcess10k, "req/s", "1,000 figure", inProcess,
           "(goal 0.85 .. 1.15)");

    std::printf("== resident memory across 100,000 in-process answers, WAKEONCHANGE on\n");
    Memory(wake, 10, 10000);
  }

 private:
  // The load of a shared machine changes from minute to minute, and a floor measured minutes
  // earlier says little about the figure taken now. So a throughput figure is taken in
  // rounds, each right after a fresh measurement of its floor; the median round counts, and
  // the spread of the ratios is printed with it. Returns the median figure.
  template <typename FloorFn, typename FigureFn>
  double BesideFloor(const char* what, const char* against, const char* goal, FloorFn floor,
                     FigureFn figure) {
    const int rounds = 3;
    std::vector<std::pair<double, double>> taken;  // ratio, figure
    double lowest = 1e9;
    double highest = 0;
    for (int i = 0; i < rounds; ++i) {
      const double floorRate = floor();
      const double value = figure();
      taken.emplace_back(value / floorRate, value);
      lowest = std::min(lowest, value / floorRate);
      highest = std::max(highest, value / floorRate);
      std::printf("  round %d: %.2f req/s against a %s of %.2f req/s\n", i + 1, value, against,
                  floorRate);
    }
    std::sort(taken.begin(), taken.end());
    const auto [ratio, value] = taken[taken.size() / 2];
    Figure(what, value, "req/s", against, value / ratio, goal);
    std::printf("%-66s %.2f .. %.2f\n", "  ratios of the rounds", lowest, highest);
    return value;
  }

  // Median time from the drop to the response marker, one request at a time with the
  // service idle in between; then the service's CPU use while idle.
  void Latency(const char* label, const std::string& settings, int count) {
    ServiceRun service(bin_, work_ + "/service", keyFile_, settings);
    Client client(service);
    for (const auto& [kind, text] : {std::pair{"relayed", &requests_.relayed},
                                     std::pair{"in-process", &requests_.inProcess}}) {
      std::vector<double> ms;
      for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the service goes idle
        const std::string name = std::string(kind) + std::to_string(i);
        const auto start = Clock::now();
        client.Drop(name, *text);
        if (!client.AwaitMarkers(1, 60)) throw std::runtime_error("no answer for " + name);
        ms.push_back(Seconds(Clock::now() - start) * 1000);
        client.Collect(name);
      }
      // Against the time the floor takes for one request of the same kind.
      const bool relayed = text == &requests_.relayed;
      const std::string what = std::string("median drop-to-marker, ") + kind + ", " + label;
      Figure(what.c_str(), Median(ms), "ms", relayed ? "spawn floor's time" : "file floor's time",
             1000 / (relayed ? spawnFloor_ : fileFloor_));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double before = service.CpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(quick_ ? 1 : 3));
    const double cpu = (service.CpuSeconds() - before) / Seconds(Clock::now() - start) * 100;
    Figure((std::string("idle CPU, ") + label).c_str(), cpu, "% core");
  }

  // Requests per second from the first drop to the last marker, all dropped at once.
  double Throughput(const std::string& settings, const std::string& text, int count) {
    ServiceRun service(bin_, work_ + "/service", keyFile_, settings);
    Client client(service);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) client.Drop("t" + std::to_string(i), text);
    if (!client.AwaitMarkers(count, 600)) throw std::runtime_error("not all answered");
    return count / Seconds(Clock::now() - start);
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
