#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvel::testing {

struct ProgramResult {
  int exitCode = -1;  // -1: ended by a signal or still running at the time limit
  std::string out;
  std::string err;
};

// Runs a program to its end with the given arguments and extra environment variables,
// capturing its output. Kills it when it runs past the limit.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds limit = std::chrono::seconds(60),
                         const std::map<std::string, std::string>& environment = {},
                         const std::string& workingDir = {});

// A program running in the background while the test talks to it; its standard error goes
// to a file. Killed by the destructor when still running.
class BackgroundProgram {
 public:
  BackgroundProgram(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& stderrPath,
                    const std::map<std::string, std::string>& environment = {});
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal) const;
  // The exit code once the program has ended within the limit (-1 for a signal).
  std::optional<int> Wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Polls condition until it holds or the limit passes.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Ids of the running processes whose program file is named name.
std::vector<pid_t> ProcessesNamed(const std::string& name);

}  // namespace korvel::testing
