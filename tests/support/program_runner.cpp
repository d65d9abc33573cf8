/*
 * Starts test programs with posix_spawn and collects their results. Spawn builds argv and an
 * environment in which the extra variables replace inherited ones. It points stdin at /dev/null
 * and sends stdout and stderr to files. RunProgram gives Spawn fresh temporary files and polls
 * through WaitFor until the limit. On timeout it kills and reaps the child, then reads and deletes
 * the files. BackgroundProgram keeps the pid and a reaped flag, so its destructor kills and reaps
 * only a child that Wait has not collected.
 */
#include "support/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// The environment of this process as the C library holds it; each child's environment starts from
// a copy of it.
extern char** environ;

namespace korvel::testing {
namespace {

std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // An entry without '=' gives npos, so the whole entry counts as its name.
    const std::string name = entry.substr(0, entry.find('='));
    // A variable named in extra is left out here and appended below with its new value, so PATH=x
    // replaces the inherited PATH instead of appearing twice.
    if (extra.count(name) == 0) entries.push_back(entry);
  }
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers point into texts, so texts must outlive the result and must not change size. The
// trailing null ends the array as posix_spawn expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& environment, const std::string& outPath,
            const std::string& errPath, const std::string& workingDir) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = EnvironmentWith(environment);
  auto argPointers = Pointers(argv);
  auto envPointers = Pointers(envp);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With stdin on /dev/null, a child that reads input gets end of file instead of blocking.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // An empty outPath leaves standard output inherited from this process.
  if (!outPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // File actions run in the order they were added, so the output files above are opened relative
  // to this process's directory, not workingDir.
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  pid_t pid = -1;
  const int rc =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number instead of setting errno; any nonzero value means no child
  // was started.
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Polls every 10 ms instead of blocking, so the limit can be kept. It returns the exit status, -1
// for a child ended by a signal or for a waitpid error, and nullopt if the child still runs at the
// deadline.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds limit,
                         const std::map<std::string, std::string>& environment,
                         const std::string& workingDir) {
  // mkstemp replaces the X's in place, so afterwards the arrays hold the real names. The
  // descriptors are closed because the child reopens the files by name with O_TRUNC.
  char outTemplate[] = "/tmp/korvel-out-XXXXXX";
  char errTemplate[] = "/tmp/korvel-err-XXXXXX";
  ::close(::mkstemp(outTemplate));
  ::close(::mkstemp(errTemplate));
  const pid_t pid = Spawn(program, arguments, environment, outTemplate, errTemplate, workingDir);
  ProgramResult result;
  std::optional<int> code = WaitFor(pid, limit);
  // A child still running at the limit is killed and then reaped so it leaves no zombie; exitCode
  // then becomes -1.
  if (!code) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  result.exitCode = code.value_or(-1);
  // The files are read only after the child has ended, so they hold its complete output.
  result.out = Slurp(outTemplate);
  result.err = Slurp(errTemplate);
  ::unlink(outTemplate);
  ::unlink(errTemplate);
  return result;
}

BackgroundProgram::BackgroundProgram(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const std::string& stderrPath,
                                     const std::map<std::string, std::string>& environment)
    : pid_(Spawn(program, arguments, environment, {}, stderrPath, {})) {}

BackgroundProgram::~BackgroundProgram() {
  // A child that Wait already collected is not signalled, since its pid may belong to another
  // process by now.
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void BackgroundProgram::Signal(int signal) const { ::kill(pid_, signal); }

std::optional<int> BackgroundProgram::Wait(std::chrono::milliseconds limit) {
  std::optional<int> code = WaitFor(pid_, limit);
  // Only a collected child counts as reaped; after a timeout the destructor still kills it.
  if (code) reaped_ = true;
  return code;
}

std::vector<pid_t> ProcessesNamed(const std::string& name) {
  std::vector<pid_t> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string pidText = entry.path().filename().string();
    // Only all-digit names under /proc are processes; entries such as self are skipped.
    if (pidText.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    // Entries whose exe link cannot be read raise an error and are skipped. Only the file name is
    // compared, not the full path.
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (error || exe.filename() != name) continue;
    // A zombie has no program file any more, so whatever is found here still runs.
    found.push_back(static_cast<pid_t>(std::stol(pidText)));
  }
  return found;
}

}  // namespace korvel::testing
