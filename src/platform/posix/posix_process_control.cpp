#include "platform/posix/posix_process_control.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "platform/posix/errno_error.h"
#include "platform/posix/posix_backend.h"

extern char** environ;

namespace korvel::platform::posix {
namespace {

// The pid a ProcessId names, or nothing for ids that kill() and waitpid() would read as a
// process group or as "every process" (0 and anything beyond INT_MAX turns negative).
std::optional<pid_t> ToPid(ProcessId id) {
  if (id == 0 || id > static_cast<ProcessId>(INT_MAX)) return std::nullopt;
  return static_cast<pid_t>(id);
}

std::string ProcPath(pid_t pid, const char* entry) {
  return "/proc/" + std::to_string(pid) + "/" + entry;
}

// Whole content of a small /proc file; empty when it cannot be read.
std::string ReadProcFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

// The state letter of /proc/<pid>/stat ("R", "S", "Z", ...); 0 when the process is gone.
// The command name in parentheses may itself hold blanks and parentheses, so the state is
// found after the last ")".
char ProcessState(pid_t pid) {
  const std::string stat = ReadProcFile(ProcPath(pid, "stat"));
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

// True when pid names a process (a thread group) rather than one further thread of a
// process: /proc answers for thread ids too, although it does not list them.
bool IsThreadGroupLeader(pid_t pid) {
  const std::string status = ReadProcFile(ProcPath(pid, "status"));
  const std::string key = "\nTgid:";
  const std::size_t at = status.find(key);
  if (at == std::string::npos) return false;
  std::size_t pos = at + key.size();
  while (pos < status.size() && (status[pos] == ' ' || status[pos] == '\t')) ++pos;
  long tgid = 0;
  bool digits = false;
  while (pos < status.size() && status[pos] >= '0' && status[pos] <= '9') {
    tgid = tgid * 10 + (status[pos] - '0');
    digits = true;
    ++pos;
  }
  return digits && tgid == pid;
}

std::optional<ProcessId> ParseProcId(const char* name) {
  if (*name == '\0') return std::nullopt;
  std::uint64_t value = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<ProcessId>(value);
}

// Owns the posix_spawn attribute objects for one start.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  bool actionsReady = false;
  bool attributesReady = false;

  ~SpawnSetup() {
    if (actionsReady) posix_spawn_file_actions_destroy(&actions);
    if (attributesReady) posix_spawnattr_destroy(&attributes);
  }
};

// Closes in the child every descriptor above stderr. The service opens its files with
// O_CLOEXEC already; this also covers descriptors that libraries opened without it.
bool AddCloseOthers(posix_spawn_file_actions_t& actions) {
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
  return posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
#else
  // Older C libraries: close what is open now. glibc ignores a close that finds the
  // descriptor already closed, so a descriptor closed meanwhile does not fail the start.
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return false;
  const int own = ::dirfd(fds);
  bool ok = true;
  while (const dirent* entry = ::readdir(fds)) {
    const std::optional<ProcessId> fd = ParseProcId(entry->d_name);
    if (!fd || *fd <= STDERR_FILENO || static_cast<int>(*fd) == own) continue;
    ok = ok && posix_spawn_file_actions_addclose(&actions, static_cast<int>(*fd)) == 0;
  }
  ::closedir(fds);
  return ok;
#endif
}

bool PrepareSpawn(SpawnSetup& setup) {
  if (posix_spawn_file_actions_init(&setup.actions) != 0) return false;
  setup.actionsReady = true;
  if (posix_spawnattr_init(&setup.attributes) != 0) return false;
  setup.attributesReady = true;

  // stdin from /dev/null: the child must never wait on the service's console or journal.
  // stdout and stderr stay the service's, so the child's messages land in its log.
  if (posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) !=
          0 ||
      !AddCloseOthers(setup.actions)) {
    return false;
  }

  // Its own process group: Ctrl+C at a console ends the service only, which ends its
  // children itself; and a forced end can reach whatever the child started in turn.
  // Signal mask and handlers start clean: the service blocks its control signals in every
  // thread to read them from a descriptor, and a child must not inherit that.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  return posix_spawnattr_setflags(&setup.attributes, flags) == 0 &&
         posix_spawnattr_setpgroup(&setup.attributes, 0) == 0 &&
         posix_spawnattr_setsigmask(&setup.attributes, &none) == 0 &&
         posix_spawnattr_setsigdefault(&setup.attributes, &all) == 0;
}

// True when the child is gone from the table of processes (collected now, or not ours).
bool CollectIfEnded(pid_t pid) {
  for (;;) {
    const pid_t result = ::waitpid(pid, nullptr, WNOHANG);
    if (result == pid) return true;
    if (result == 0) return false;
    if (errno == EINTR) continue;
    return true;  // ECHILD: nothing left to collect
  }
}

}  // namespace

Result<ProcessId> PosixProcessControl::Launch(const std::string& program,
                                              const std::vector<std::string>& arguments) {
  std::lock_guard lock(mutex_);
  CollectReleased();

  SpawnSetup setup;
  if (!PrepareSpawn(setup)) return ErrnoError(errno, program);

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The environment as it is now: variables the service has set in its own process reach
  // the child. glibc reports a program that cannot be executed as an error here (and has
  // already collected the failed child), so no id of a failed start ever escapes.
  pid_t pid = 0;
  if (const int err = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                    argv.data(), environ);
      err != 0) {
    return ErrnoError(err, program);
  }
  children_.insert(pid);
  return static_cast<ProcessId>(pid);
}

Result<std::vector<ProcessId>> PosixProcessControl::ListProcessIds() {
  {
    std::lock_guard lock(mutex_);
    CollectReleased();
  }
  std::vector<ProcessId> ids;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return ErrnoError(errno, "/proc");
  while (const dirent* entry = ::readdir(proc)) {
    if (const std::optional<ProcessId> id = ParseProcId(entry->d_name)) ids.push_back(*id);
  }
  ::closedir(proc);
  return ids;
}

bool PosixProcessControl::IsRunning(ProcessId id) {
  {
    std::lock_guard lock(mutex_);
    CollectReleased();
  }
  const std::optional<pid_t> pid = ToPid(id);
  if (!pid) return false;
  const char state = ProcessState(*pid);
  // Z: ended and not yet collected; X: being removed.
  if (state == 0 || state == 'Z' || state == 'X') return false;
  return IsThreadGroupLeader(*pid);
}

Result<std::string> PosixProcessControl::ExeName(ProcessId id) {
  const std::optional<pid_t> pid = ToPid(id);
  if (!pid) return ErrnoError(ESRCH, std::to_string(id));
  const std::string link = ProcPath(*pid, "exe");
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return ErrnoError(errno, link);
    if (n == 0) return ErrnoError(ENOENT, link);
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    if (target.size() >= 65536) return ErrnoError(ENAMETOOLONG, link);
    target.resize(target.size() * 2);
  }
  // A program file deleted or replaced while it runs reads as "<path> (deleted)".
  const std::string deleted = " (deleted)";
  if (target.size() > deleted.size() &&
      target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0) {
    target.resize(target.size() - deleted.size());
  }
  const std::size_t slash = target.rfind('/');
  return slash == std::string::npos ? target : target.substr(slash + 1);
}

Status PosixProcessControl::Kill(ProcessId id) {
  const std::optional<pid_t> pid = ToPid(id);
  if (!pid) return ErrnoError(ESRCH, std::to_string(id));
  std::lock_guard lock(mutex_);
  CollectReleased();
  // A child of ours that is not yet released still holds its id, and with it the process
  // group it leads: ending the whole group also ends whatever the child started. Any other
  // process gets the signal alone.
  // Whether the service may end a process is settled by its user id and, for processes of
  // other users, by CAP_KILL, which the unit grants for the service's whole life: there is
  // no privilege to switch on for the call.
  if (children_.count(*pid) != 0 && ::kill(-*pid, SIGKILL) == 0) return Ok();
  if (::kill(*pid, SIGKILL) != 0) return ErrnoError(errno, std::to_string(id));
  return Ok();
}

void PosixProcessControl::Release(ProcessId id) {
  std::lock_guard lock(mutex_);
  CollectReleased();
  const std::optional<pid_t> pid = ToPid(id);
  // Ids of processes this object did not start are never waited for.
  if (!pid || children_.erase(*pid) == 0) return;
  if (!CollectIfEnded(*pid)) released_.insert(*pid);
}

void PosixProcessControl::CollectReleased() {
  for (auto it = released_.begin(); it != released_.end();) {
    it = CollectIfEnded(*it) ? released_.erase(it) : std::next(it);
  }
}

std::unique_ptr<ProcessControl> MakePosixProcessControl() {
  return std::make_unique<PosixProcessControl>();
}

}  // namespace korvel::platform::posix
