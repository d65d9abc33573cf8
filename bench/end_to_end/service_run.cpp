/*
 * Runs the real service as a child process in a fresh directory and plays its client. ServiceRun's
 * constructor wipes the directory and makes the link and response control directories. It copies
 * in the service, tarnex.exe and the key file (as cc.dat), and writes a settings file naming both
 * directories. By default it then launches the service and waits for the start message in
 * console.log; the destructor ends the service with SIGTERM. Client watches response/control
 * through inotify, so markers written before it exists are not counted. It drops requests with
 * their markers, counts markers as they appear, and reads and removes the answers.
 */
#include "service_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "posix_files.h"

namespace korvel::bench {
namespace fs = std::filesystem;

ServiceRun::ServiceRun(const std::string& binDir, const std::string& dir,
                       const std::string& keyFile, const std::string& extraSettings, bool launch)
    : dir_(dir) {
  // The wipe is needed because copy_file throws by default when the target already exists.
  fs::remove_all(dir);
  MakeDirs(dir + "/link/control");
  MakeDirs(dir + "/response/control");
  fs::copy_file(binDir + "/korvelholsvc", dir + "/korvelholsvc");
  fs::copy_file(binDir + "/tarnex.exe", dir + "/tarnex.exe");
  fs::copy_file(keyFile, dir + "/cc.dat");
  // extraSettings is appended after the two directory lines, so it must itself be whole
  // "KEY=value\n" lines.
  WriteFile(dir + "/korvelholsvc.inf",
            "LINKFILEDIR=" + dir + "/link\nRESPONSEDIR=" + dir + "/response\n" + extraSettings);
  if (launch) {
    Launch();
    AwaitStarted();
  }
}

void ServiceRun::Launch() {
  const std::string log = dir_ + "/console.log";
  std::fflush(nullptr);  // the child would write out what is still buffered here
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot fork");
  if (pid_ == 0) {
    // stdout truncates console.log and stderr appends to it, so both land in one file. The child
    // exits with 126 when it cannot redirect and with 127 when exec fails, so it never carries on
    // as a copy of the benchmark.
    if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen(log.c_str(), "a", stderr)) {
      ::_exit(126);
    }
    const std::string program = dir_ + "/korvelholsvc";
    ::execl(program.c_str(), program.c_str(), "/CONSOLE", static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

void ServiceRun::AwaitStarted() const {
  const std::string log = dir_ + "/console.log";
  // Rereads the whole log every 10 ms, up to 2000 times (at least 20 s), until it contains
  // "started with".
  for (int i = 0; i < 2000; ++i) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().find("started with") != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("the service did not start; see " + log);
}

ServiceRun::~ServiceRun() {
  // Only a launched service (pid above 0) is signalled. waitpid then reaps it before the next run
  // reuses the directory.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

// The scheduler's exact run time of every thread (schedstat, nanoseconds), rather than the
// tick-sampled times of /proc/<pid>/stat, where one tick that happens to fall into a pass of
// a tenth of a millisecond counts as a whole tick.
double ServiceRun::CpuSeconds() const {
  double seconds = 0;
  // Sums the first schedstat field of each thread listed when the call is made. A thread whose
  // file cannot be read adds nothing.
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task")) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long ns = 0;
    if (in >> ns) seconds += static_cast<double>(ns) / 1e9;
  }
  return seconds;
}

long ServiceRun::ResidentKiB() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(in, line);) {
    // The VmRSS line reads like "VmRSS:   12345 kB"; stol skips the spaces and stops at " kB". The
    // function returns -1 when no such line is read.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

Client::Client(const ServiceRun& service) : link_(service.link()), response_(service.response()) {
  // Non-blocking, so a read after poll never blocks. IN_CLOSE_WRITE fires once a file opened for
  // writing in response/control is closed.
  inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify_ < 0 ||
      ::inotify_add_watch(inotify_, (response_ + "control").c_str(), IN_CLOSE_WRITE) < 0) {
    throw std::runtime_error("cannot watch the response markers");
  }
}

Client::~Client() { ::close(inotify_); }

// The request is written before its marker, so the marker only appears once the request file is
// complete.
void Client::Drop(const std::string& name, const std::string& text) {
  WriteFile(link_ + name + ".hlf", text);
  WriteFile(link_ + "control/" + name + ".hlf", "");
}

bool Client::AwaitMarkers(int count, int limitSeconds, bool collect,
                          std::vector<std::chrono::steady_clock::time_point>* arrivals) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  // The buffer is aligned for inotify_event, so the header casts below are aligned reads.
  alignas(inotify_event) char buffer[64 * 1024];
  while (count > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd pfd{inotify_, POLLIN, 0};
    // Waits at most 100 ms at a time, so the deadline is checked at least that often.
    if (::poll(&pfd, 1, 100) <= 0) continue;
    const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Each event takes its header plus len bytes of padded name. Events without a name are
      // skipped and do not count.
      if ((event->mask & IN_CLOSE_WRITE) != 0 && event->len > 0) {
        --count;
        if (arrivals != nullptr) arrivals->push_back(std::chrono::steady_clock::now());
        const std::string marker = event->name;
        // Strips ".resp" from the marker name; for example, "t5.resp" becomes "t5".
        if (collect) Collect(marker.substr(0, marker.size() - std::string_view(".resp").size()));
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return true;
}

void Client::Collect(const std::string& name) {
  ReadFile(response_ + name + ".resp");
  // The marker is removed before the answer it announces.
  Remove(response_ + "control/" + name + ".resp");
  Remove(response_ + name + ".resp");
}

void Client::CollectAll() {
  // Deletes answers without reading them. Only answers whose markers are already published are
  // touched.
  for (const auto& marker : NamesEndingWith(response_ + "control", ".resp")) {
    Remove(response_ + "control/" + marker);
    Remove(response_ + marker);
  }
}

}  // namespace korvel::bench
