/*
 * Measures how fast the protocol's file steps alone can run in this process, as a floor for the
 * service's figures. Each OneRequest call plays every role in turn: the client drops a request and
 * an empty marker, intake renames .hlf to .hlq, dispatch renames to .hlt and writes a .rest answer
 * (after starting and awaiting a child when asked), publication stages .rest through .rest1 to
 * .resp with a marker, and the client reads and removes the answer. FloorRate times a whole run as
 * requests per second. FloorMedianMs times each request after an idle sleep and returns the median
 * in milliseconds.
 */
#include "floor.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

#include "posix_files.h"

extern char** environ;

namespace korvel::bench {
namespace {

// Starts the program with no further arguments and the inherited environment, then blocks until it
// has ended. Only a failure to start throws.
void SpawnAndWait(const std::string& program) {
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    throw std::runtime_error("cannot start " + program);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace

namespace {

struct FloorDirs {
  std::string link, linkControl, response, responseControl;
};

// Every path ends with "/" so that file names can be appended directly. Creating the two control
// directories also creates their parents.
FloorDirs MakeFloorDirs(const std::string& workDir) {
  FloorDirs dirs{workDir + "/link/", workDir + "/link/control/", workDir + "/response/",
                 workDir + "/response/control/"};
  for (const auto& dir : {dirs.linkControl, dirs.responseControl}) MakeDirs(dir);
  return dirs;
}

void OneRequest(const FloorDirs& d, int i, const std::string& request,
                const std::string& spawnProgram) {
  // Names run "f0", "f1", ..., so each request of a run has its own files. The scans below act on
  // every matching file in their directory, not only on this one.
  const std::string x = "f" + std::to_string(i);
  // The client drops the request and its marker.
  WriteFile(d.link + x + ".hlf", request);
  WriteFile(d.linkControl + x + ".hlf", "");
  // Intake: find the marker, delete it, queue the request.
  for (const auto& marker : NamesEndingWith(d.linkControl, ".hlf")) {
    Remove(d.linkControl + marker);
    // Cuts the four characters of ".hlf" from the marker name. NamesEndingWith only returns names
    // longer than the suffix, so the name is never empty.
    const std::string name = marker.substr(0, marker.size() - 4);
    Rename(d.link + name + ".hlf", d.link + name + ".hlq");
  }
  // Dispatch: take it, read it, answer it (through a child when asked).
  for (const auto& queued : NamesEndingWith(d.link, ".hlq")) {
    const std::string name = queued.substr(0, queued.size() - 4);
    Rename(d.link + queued, d.link + name + ".hlt");
    const std::string text = ReadFile(d.link + name + ".hlt");
    if (!spawnProgram.empty()) SpawnAndWait(spawnProgram);
    WriteFile(d.response + name + ".rest", "OK\r\n" + text);
  }
  // Completion and publication.
  for (const auto& raw : NamesEndingWith(d.response, ".rest")) {
    const std::string name = raw.substr(0, raw.size() - 5);
    Rename(d.response + raw, d.response + name + ".rest1");
    // An empty staged answer ends the whole run with an exception.
    if (ReadFile(d.response + name + ".rest1").empty()) throw std::runtime_error("empty");
    Rename(d.response + name + ".rest1", d.response + name + ".resp");
    WriteFile(d.responseControl + name + ".resp", "");
    Remove(d.link + name + ".hlt");
  }
  // The client reads the answer and clears it away.
  if (!Exists(d.responseControl + x + ".resp")) throw std::runtime_error("no marker");
  ReadFile(d.response + x + ".resp");
  Remove(d.responseControl + x + ".resp");
  Remove(d.response + x + ".resp");
}

}  // namespace

double FloorRate(const std::string& workDir, int requests, const std::string& request,
                 const std::string& spawnProgram) {
  const FloorDirs dirs = MakeFloorDirs(workDir);
  // The directories are made before the clock starts, so only the requests themselves, directory
  // scans included, are timed.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < requests; ++i) OneRequest(dirs, i, request, spawnProgram);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return requests / took.count();
}

double FloorMedianMs(const std::string& workDir, int requests, const std::string& request,
                     std::chrono::milliseconds idle, const std::string& spawnProgram) {
  const FloorDirs dirs = MakeFloorDirs(workDir);
  std::vector<double> ms;
  for (int i = 0; i < requests; ++i) {
    // The idle sleep comes before the start time, so it is never counted.
    std::this_thread::sleep_for(idle);
    const auto start = std::chrono::steady_clock::now();
    OneRequest(dirs, i, request, spawnProgram);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  // nth_element only places the middle element. With an even count it takes the upper of the two
  // middle values; for example, 40 times give index 20.
  std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace korvel::bench
