#include "floor.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <stdexcept>

#include "posix_files.h"

extern char** environ;

namespace korvel::bench {
namespace {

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

double FloorRate(const std::string& workDir, int requests, const std::string& request,
                 const std::string& spawnProgram) {
  const std::string link = workDir + "/link/";
  const std::string linkControl = link + "control/";
  const std::string response = workDir + "/response/";
  const std::string responseControl = response + "control/";
  for (const auto& dir : {linkControl, responseControl}) MakeDirs(dir);

  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < requests; ++i) {
    const std::string x = "f" + std::to_string(i);
    // The client drops the request and its marker.
    WriteFile(link + x + ".hlf", request);
    WriteFile(linkControl + x + ".hlf", "");
    // Intake: find the marker, delete it, queue the request.
    for (const auto& marker : NamesEndingWith(linkControl, ".hlf")) {
      Remove(linkControl + marker);
      const std::string name = marker.substr(0, marker.size() - 4);
      Rename(link + name + ".hlf", link + name + ".hlq");
    }
    // Dispatch: take it, read it, answer it (through a child when asked).
    for (const auto& queued : NamesEndingWith(link, ".hlq")) {
      const std::string name = queued.substr(0, queued.size() - 4);
      Rename(link + queued, link + name + ".hlt");
      const std::string text = ReadFile(link + name + ".hlt");
      if (!spawnProgram.empty()) SpawnAndWait(spawnProgram);
      WriteFile(response + name + ".rest", "OK\r\n" + text);
    }
    // Completion and publication.
    for (const auto& raw : NamesEndingWith(response, ".rest")) {
      const std::string name = raw.substr(0, raw.size() - 5);
      Rename(response + raw, response + name + ".rest1");
      if (ReadFile(response + name + ".rest1").empty()) throw std::runtime_error("empty");
      Rename(response + name + ".rest1", response + name + ".resp");
      WriteFile(responseControl + name + ".resp", "");
      Remove(link + name + ".hlt");
    }
    // The client reads the answer and clears it away.
    if (!Exists(responseControl + x + ".resp")) throw std::runtime_error("no marker");
    ReadFile(response + x + ".resp");
    Remove(responseControl + x + ".resp");
    Remove(response + x + ".resp");
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return requests / took.count();
}

}  // namespace korvel::bench
