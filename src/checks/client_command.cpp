/*
 * Runs the holclient command line. RunClientCommand finds the command in Commands(), parses its
 * arguments against that command's CommandSpec and calls one handler. send, log and setkeys build
 * a request text and pass it to Exchange. Exchange checks the directories and the timeout, then
 * runs RoundTrip: clear any stale response, drop the request, wait in short slices, and withdraw
 * the request if no answer comes. check also uses RoundTrip but prints a monitoring-plugin line,
 * while status and genkeys only read or write files. UsageError and korvel::Error become exit
 * codes at the top, and check maps them to its own codes.
 */
#include "checks/client_command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "checks/exchange_census.h"
#include "checks/key_block.h"
#include "checks/request_exchange.h"
#include "checks/request_writer.h"
#include "checks/status_report.h"
#include "platform/platform.h"
#include "util/error.h"
#include "util/file_text.h"
#include "util/paths.h"
#include "util/protocol.h"
#include "util/text.h"
#include "util/version.h"

namespace korvel::checks {
namespace {

// Gives the response 30 s beyond a child's limit to come back.
constexpr std::int64_t kDefaultTimeoutSeconds = 330;  // the service allows a child 300 s
constexpr std::int64_t kMaxTimeoutSeconds = 86400;
constexpr std::int64_t kDefaultCheckTimeoutSeconds = 30;
constexpr std::int64_t kDefaultCheckWarningSeconds = 10;
// Poll interval for AwaitResponse; four of these make the 400 ms wait slice of RoundTrip.
constexpr std::int32_t kPollMs = 100;
// Upper bound of --lines.
constexpr std::size_t kMaxKeyLines = 255;  // a phrase can name no later line

constexpr const char kUsage[] =
    R"(holclient - writes requests for the Korvel HIC Online service and reads its responses

Usage:
  holclient send    --keys FILE --link DIR --response DIR [--name X] [--kind K]
                    [--body FILE|-] [--no-markers] [--timeout SEC]
  holclient log     --link DIR --response DIR [--name X] [--no-markers] [--timeout SEC]
  holclient setkeys --keys NEWFILE --link DIR --response DIR [--name X] [--no-markers]
                    [--timeout SEC]
  holclient genkeys --out FILE [--lines N] [--force]
  holclient status  [--settings FILE] [--link DIR --response DIR] [--json]
  holclient check   --link DIR --response DIR [--timeout SEC] [--warning SEC]
                    [--keys FILE --body FILE] [--name X] [--no-markers]
  holclient help [COMMAND]      (or: holclient COMMAND --help)
  holclient --version

Commands:
  send     Sends the request body (a file, or standard input when --body is "-" or
           missing) with its checksum enciphered with the key block of the key file.
  log      Asks the service for the log files of the HIC Online Java library.
  setkeys  Replaces the service's key block with the key block of NEWFILE. Use NEWFILE
           as --keys for every later request once the answer is "OK".
  genkeys  Writes a fresh random key file, readable by its owner only.
  status   Counts the files of each directory pair by state, with the oldest age of
           each state: dropped with and without marker, queued, taken, raw, staged, and
           published but not collected. With --settings (the service's korvelholsvc.inf),
           every pair of that file and the service's error file beside it.
  check    A round trip for monitoring: a log request (or, with --keys and --body, the
           given request) with a time limit; prints one line with the round-trip time.

Options:
  --keys FILE       key file in the service's "cc.dat" form: the key block is the lines
                    after the first line holding "BEGINDOC,0", without the last line that
                    lacks "ENDDOC,0" and the lines after it
  --link DIR        link directory of the directory pair (requests go here)
  --response DIR    response directory of the same pair (responses come from here)
  --name X          request name: letters, digits, "_", "-", "."; random when missing
  --kind K          request kind written into the header line (default REQUEST)
  --body FILE|-     request body; "-" or missing reads standard input
  --no-markers      for a service running without control files: the request is written
                    under a temporary name and renamed; the response counts once readable
  --timeout SEC     seconds to wait for the response (default 330)
  --out FILE        where genkeys writes the key file (refused if it exists, unless --force)
  --lines N         number of key lines for genkeys, 1 to 255 (default 16)
  --force           let genkeys replace an existing file
  --settings FILE   status: the service's settings file
  --json            status: one JSON object instead of the table
  --warning SEC     check: an "OK" slower than this is a warning (default 10)

Directories are never created: a --link or --response that does not exist is refused.
An interrupted send (Ctrl+C, termination) takes its request back, or removes its
response, before it ends.

A request file is the header line HOLREQ,KIND,NAME,BODY LINES,ENCIPHERED CHECKSUM
followed by the body bytes unchanged.

The request is written as LINK/X.hlf followed by the marker LINK/control/X.hlf. Once
RESPONSE/control/X.resp exists, RESPONSE/X.resp is printed to standard output and both
are removed. A request that the service has not picked up within the time limit is taken
back.

Exit status:
  0   the response begins with "OK" (genkeys: the key file was written)
  1   any other response, such as "ERROR ..."
  2   no response within the time limit
  3   the request could not be made or dropped (key file, body, files or directories
      unusable)
  64  wrong command line
  130 interrupted
  check: 0 OK, 1 WARNING (slower than --warning), 2 CRITICAL (no answer in time, or
      not "OK"), 3 UNKNOWN (the check could not be made, or a wrong command line)
)";

// Kept apart from korvel::Error so that it is caught at the outer level. It gives kExitUsage
// (kCheckUnknown for check) plus a pointer to --help, while Error gives kExitNotSent.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// valued options take a value and flags do not. Every required name is a valued option, so only
// values are checked for presence.
struct CommandSpec {
  std::set<std::string> valued;
  std::set<std::string> flags;
  std::set<std::string> required;
};

// A function-local static, built on first use. It is both the list of known commands and each
// command's set of allowed options.
const std::map<std::string, CommandSpec>& Commands() {
  static const std::map<std::string, CommandSpec> commands{
      {"send",
       {{"--keys", "--link", "--response", "--name", "--kind", "--body", "--timeout"},
        {"--no-markers"},
        {"--keys", "--link", "--response"}}},
      {"log",
       {{"--link", "--response", "--name", "--timeout"},
        {"--no-markers"},
        {"--link", "--response"}}},
      {"setkeys",
       {{"--keys", "--link", "--response", "--name", "--timeout"},
        {"--no-markers"},
        {"--keys", "--link", "--response"}}},
      {"genkeys", {{"--out", "--lines"}, {"--force"}, {"--out"}}},
      {"status", {{"--settings", "--link", "--response"}, {"--json"}, {}}},
      {"check",
       {{"--link", "--response", "--name", "--timeout", "--warning", "--keys", "--body"},
        {"--no-markers"},
        {"--link", "--response"}}},
  };
  return commands;
}

struct Options {
  std::map<std::string, std::string> values;
  std::set<std::string> flags;

  bool Has(const std::string& name) const { return values.count(name) > 0; }
  std::string Value(const std::string& name, const std::string& fallback = {}) const {
    const auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
  }
  bool Flag(const std::string& name) const { return flags.count(name) > 0; }
};

// arguments[0] is the command and is skipped. Both "--timeout=5" and "--timeout 5" are accepted. A
// flag given a value, a valued option given twice, and any unknown word (including positional
// arguments) are all refused.
Options ParseOptions(const CommandSpec& spec, const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> value;
    // Only arguments starting with "--" are split, and only at their first "=". A value given as
    // the next argument is taken as is, even if it starts with "--".
    if (const std::size_t eq = name.find('=');
        name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (spec.flags.count(name) > 0) {
      if (value) throw UsageError("option " + name + " takes no value");
      options.flags.insert(name);
    } else if (spec.valued.count(name) > 0) {
      if (!value) {
        if (i + 1 >= arguments.size()) throw UsageError("option " + name + " needs a value");
        // Consumes the next argument, so the loop resumes after it.
        value = arguments[++i];
      }
      if (options.values.count(name) > 0) throw UsageError("option " + name + " given twice");
      options.values[name] = *value;
    } else {
      throw UsageError("unknown option \"" + name + "\" for " + arguments[0]);
    }
  }
  // Checked after every argument has been read, so the order of options does not matter.
  for (const std::string& name : spec.required) {
    if (!options.Has(name)) throw UsageError(arguments[0] + " needs " + name);
  }
  return options;
}

// The value is parsed as an unsigned 32-bit number, so a sign, a fraction or a too-large number
// fails just like a value outside [low, high]. A missing option returns the fallback without a
// range check. For example, --timeout 0 passes for send (low 0) but is refused for check (low 1).
std::int64_t BoundedNumber(const Options& options, const std::string& name, std::int64_t fallback,
                           std::int64_t low, std::int64_t high) {
  if (!options.Has(name)) return fallback;
  const std::optional<std::uint32_t> value = util::ParseUnsigned32(options.Value(name));
  if (!value || *value < low || *value > high) {
    throw UsageError(name + " must be a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high));
  }
  return *value;
}

// A missing --name gets a random name; a given name is validated and used unchanged.
std::string NameOption(const Options& options, RandomSource& random) {
  if (!options.Has("--name")) return RandomRequestName(random);
  const std::string name = options.Value("--name");
  if (!IsValidRequestName(name)) {
    throw UsageError("--name \"" + name +
                     "\" is not a valid request name (letters, digits, \"_\", \"-\", \".\")");
  }
  return name;
}

ExchangeDirs DirsOption(const Options& options) {
  const std::string link = options.Value("--link");
  const std::string response = options.Value("--response");
  if (link.empty() || response.empty()) throw UsageError("--link and --response must not be empty");
  // Empty values are refused first. Both paths then get a trailing delimiter, so that file names
  // can be appended directly.
  return {util::WithTrailingDelimiter(link), util::WithTrailingDelimiter(response)};
}

// A mistyped directory is refused rather than created: nothing would ever answer there.
void RequireDirectories(ClientIo& io, const ExchangeDirs& dirs) {
  // Throws Error, not UsageError, so a missing directory ends as kExitNotSent, or as an UNKNOWN
  // line under check.
  for (const std::string* dir : {&dirs.link, &dirs.response}) {
    if (!io.files.DirectoryExists(*dir))
      throw Error("The directory \"" + *dir + "\" does not exist");
  }
}

// A case-sensitive prefix test: "OK" followed by anything counts, but "ok" does not.
bool BeginsWithOk(std::string_view response) { return response.rfind("OK", 0) == 0; }

// An empty interrupted function means the command is never interrupted.
bool Interrupted(ClientIo& io) { return io.interrupted && io.interrupted(); }

// One request's trip: dropped, then waited for until it is answered, the time is up or the
// person interrupts. A request that got no answer is taken back if the service has not
// picked it up yet.
struct Trip {
  // Set only when a response arrived. withdrawn is the result of WithdrawRequest, and elapsedMs is
  // measured from just before the drop.
  std::optional<std::string> response;
  bool interrupted = false;
  bool withdrawn = false;
  std::uint32_t elapsedMs = 0;
};

Trip RoundTrip(ClientIo& io, const ExchangeDirs& dirs, const std::string& name,
               const std::string& text, bool useMarkers, std::int64_t timeoutMs) {
  Trip trip;
  // Removes any response left under this name by an earlier trip, so it cannot pass for the answer
  // to this one.
  RemoveResponse(io.files, dirs, name);
  const std::uint32_t start = io.clock.TickCount();
  DropRequest(io.files, dirs, name, text, useMarkers);
  // Short waits, so that an interruption is noticed within a poll or two.
  constexpr std::int64_t kSliceMs = 4 * kPollMs;
  for (;;) {
    // The subtraction is done in unsigned 32 bits, so elapsed time stays right when the tick count
    // wraps: a start of 0xFFFFFF00 and a current tick of 0x100 give 512.
    const std::int64_t waited = static_cast<std::uint32_t>(io.clock.TickCount() - start);
    // Each wait lasts at most 400 ms, never more than the time left, and never less than 0.
    const std::int64_t slice = std::min(kSliceMs, std::max<std::int64_t>(timeoutMs - waited, 0));
    trip.response = AwaitResponse(io.files, io.clock, dirs, name, useMarkers, slice, kPollMs);
    trip.elapsedMs = static_cast<std::uint32_t>(io.clock.TickCount() - start);
    if (trip.response) return trip;
    trip.interrupted = Interrupted(io);
    // With a timeout of 0 the first slice is 0, so the loop ends after a single wait.
    if (trip.interrupted || trip.elapsedMs >= timeoutMs) break;
  }
  // Reached only without a response. The result tells whether the request was still there to take
  // back, or whether the service already has it.
  trip.withdrawn = WithdrawRequest(io.files, dirs, name, useMarkers);
  return trip;
}

// Drops the request, waits for its response, prints it and tidies up.
int Exchange(ClientIo& io, const Options& options, const std::string& name,
             const std::string& text) {
  const ExchangeDirs dirs = DirsOption(options);
  const bool useMarkers = !options.Flag("--no-markers");
  const std::int64_t timeoutSeconds =
      BoundedNumber(options, "--timeout", kDefaultTimeoutSeconds, 0, kMaxTimeoutSeconds);
  RequireDirectories(io, dirs);

  // Seconds to milliseconds; the largest timeout, 86400 s, is 86,400,000 ms.
  const Trip trip = RoundTrip(io, dirs, name, text, useMarkers, timeoutSeconds * 1000);
  if (!trip.response) {
    const std::string fate =
        trip.withdrawn
            ? "; the request was taken back"
            : "; the service has it, and its response will be left in \"" + dirs.response + "\"";
    if (trip.interrupted) {
      io.err << "holclient: interrupted while waiting for request \"" << name << "\"" << fate
             << "\n";
      return kExitInterrupted;
    }
    io.err << "holclient: no response to request \"" << name << "\" within " << timeoutSeconds
           << " s" << fate << "\n";
    return kExitTimeOut;
  }
  // Writes the bytes unchanged, so a response with no final newline or with NUL bytes is printed
  // exactly.
  io.out.write(trip.response->data(), static_cast<std::streamsize>(trip.response->size()));
  io.out.flush();
  // The response is removed only after it has been printed and flushed.
  RemoveResponse(io.files, dirs, name);
  return BeginsWithOk(*trip.response) ? kExitOk : kExitErrorResponse;
}

std::string ReadBody(ClientIo& io, const Options& options) {
  // A missing --body reads standard input, just like "-".
  const std::string source = options.Value("--body", "-");
  if (source != "-") return util::ReadFileText(io.files, source);
  std::optional<std::string> body = io.readStandardInput();
  if (!body) throw Error("Cannot read the request body from standard input");
  return std::move(*body);
}

int Send(ClientIo& io, const Options& options) {
  const std::string name = NameOption(options, io.random);
  const std::string kind = options.Value("--kind", std::string(kDefaultRequestKind));
  if (!IsValidRequestKind(kind)) {
    throw UsageError("--kind \"" + kind + "\" is not valid (letters, digits, \"_\", \"-\")");
  }
  // The key file is read before the body, so a bad key file fails before standard input is
  // consumed.
  const std::vector<std::string> keyBlock = ReadKeyBlock(io.files, options.Value("--keys"));
  const std::string text =
      BuildCheckedRequest(keyBlock, kind, name, ReadBody(io, options), io.random);
  return Exchange(io, options, name, text);
}

int Log(ClientIo& io, const Options& options) {
  const std::string name = NameOption(options, io.random);
  return Exchange(io, options, name, BuildLogRequest(name));
}

int SetKeys(ClientIo& io, const Options& options) {
  const std::string name = NameOption(options, io.random);
  const std::vector<std::string> keyBlock = ReadKeyBlock(io.files, options.Value("--keys"));
  return Exchange(io, options, name, BuildKeyReplacementRequest(keyBlock, name));
}

int GenKeys(ClientIo& io, const Options& options) {
  const std::string path = options.Value("--out");
  // Between 1 and 255; the default is kDefaultKeyLineCount.
  const auto count = static_cast<std::size_t>(BoundedNumber(
      options, "--lines", static_cast<std::int64_t>(kDefaultKeyLineCount), 1, kMaxKeyLines));
  // --force only lifts the refusal; the write itself replaces the file atomically in either case.
  if (io.files.FileExists(path) && !options.Flag("--force")) {
    throw Error("\"" + path + "\" exists; add --force to replace it");
  }
  // The key file is the text of a key replacement request named "keys", which is the form --keys
  // files are read in.
  const std::string text = BuildKeyReplacementRequest(GenerateKeyLines(io.random, count), "keys");
  const platform::Status written =
      io.files.ReplaceFileAtomically(path, text, platform::FileAccess::OwnerOnly);
  if (written.failed()) throw Error(util::CannotCreateMessage(path, written.error()));
  io.out << "holclient: wrote " << count << " key lines to " << path << "\n";
  return kExitOk;
}

// The pairs of --settings, then the pair of --link and --response.
int Status(ClientIo& io, const Options& options) {
  std::vector<ExchangeDirs> pairs;
  std::optional<ErrorFileInfo> errorFile;
  if (options.Has("--settings")) {
    if (!io.readSettingsPairs) throw Error("Settings files cannot be read here");
    const std::string settings = options.Value("--settings");
    pairs = io.readSettingsPairs(settings);
    // The error file is looked for in the directory that holds the settings file.
    errorFile =
        ReadErrorFileInfo(util::DirectoryPart(settings) + std::string(protocol::kErrorFileName));
  }
  // Either option alone is enough to get here; DirsOption then refuses the pair because the other
  // value is empty.
  if (options.Has("--link") || options.Has("--response")) pairs.push_back(DirsOption(options));
  if (pairs.empty()) throw UsageError("status needs --settings, or --link and --response");
  // Every pair is checked before any counting, so a missing directory fails before anything is
  // printed.
  for (const ExchangeDirs& dirs : pairs) RequireDirectories(io, dirs);

  // A single "now" for all pairs, so the ages of different pairs can be compared.
  const auto now = std::filesystem::file_time_type::clock::now();
  std::vector<PairCensus> census;
  for (const ExchangeDirs& dirs : pairs) census.push_back(TakeCensus(dirs, now));
  io.out << (options.Flag("--json") ? StatusJson(census, errorFile)
                                    : StatusTable(census, errorFile));
  io.out.flush();
  return kExitOk;
}

std::string SecondsText(std::uint32_t ms) {
  char text[32];
  // Milliseconds as seconds with three decimals: 1234 gives "1.234".
  std::snprintf(text, sizeof text, "%.3f", ms / 1000.0);
  return text;
}

// One line as monitoring plugins print it, with the round-trip time as performance data.
int CheckLine(ClientIo& io, int code, const std::string& summary, std::optional<std::uint32_t> ms,
              std::int64_t warningS, std::int64_t criticalS) {
  // code indexes this table, so it must be one of the four kCheck values.
  static constexpr const char* kWords[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
  io.out << "KORVEL " << kWords[code] << " - " << summary;
  if (ms) {
    // Performance data as value; warning; critical; minimum, with the timeout as the critical
    // value: "| rtt=1.234s;10;30;0".
    io.out << " | rtt=" << SecondsText(*ms) << "s;" << warningS << ";" << criticalS << ";0";
  }
  io.out << "\n";
  io.out.flush();
  return code;
}

int Check(ClientIo& io, const Options& options) {
  const ExchangeDirs dirs = DirsOption(options);
  const bool useMarkers = !options.Flag("--no-markers");
  const std::int64_t timeoutS =
      BoundedNumber(options, "--timeout", kDefaultCheckTimeoutSeconds, 1, kMaxTimeoutSeconds);
  const std::int64_t warningS =
      BoundedNumber(options, "--warning", kDefaultCheckWarningSeconds, 0, kMaxTimeoutSeconds);
  const std::string name = NameOption(options, io.random);
  // Comparing the two Has results acts as an exclusive or: exactly one of --keys and --body is
  // refused.
  if (options.Has("--keys") != options.Has("--body")) {
    throw UsageError("check needs --keys and --body together, or neither");
  }
  // Inside this try, an Error becomes an UNKNOWN line instead of kExitNotSent. The earlier option
  // checks throw UsageError, which reaches the top level.
  try {
    RequireDirectories(io, dirs);
    const bool given = options.Has("--keys");
    const std::string text =
        given ? BuildCheckedRequest(ReadKeyBlock(io.files, options.Value("--keys")),
                                    kDefaultRequestKind, name, ReadBody(io, options), io.random)
              : BuildLogRequest(name);
    const std::string what = given ? "request" : "log request";
    const Trip trip = RoundTrip(io, dirs, name, text, useMarkers, timeoutS * 1000);
    if (!trip.response) {
      const std::string fate = trip.withdrawn ? " (taken back)" : " (the service has it)";
      if (trip.interrupted) {
        return CheckLine(io, kCheckUnknown, "interrupted" + fate, std::nullopt, warningS, timeoutS);
      }
      return CheckLine(
          io, kCheckCritical,
          "no answer to the " + what + " within " + std::to_string(timeoutS) + " s" + fate,
          std::nullopt, warningS, timeoutS);
    }
    RemoveResponse(io.files, dirs, name);
    const std::vector<std::string> lines = util::SplitLines(*trip.response);
    const std::string answered = what + " answered in " + SecondsText(trip.elapsedMs) + " s";
    if (!BeginsWithOk(*trip.response)) {
      // Uses the second line of the error response when there is one, else the first, else
      // nothing: "ERROR\r\nbad checksum" gives "bad checksum".
      const std::string reason = lines.size() > 1 ? lines[1] : lines.empty() ? "" : lines[0];
      return CheckLine(io, kCheckCritical, answered + " with an error: " + reason, trip.elapsedMs,
                       warningS, timeoutS);
    }
    // The test is strictly greater, so an answer taking exactly --warning seconds is still OK.
    // With --warning 0, any nonzero time is a warning.
    const bool slow = trip.elapsedMs > warningS * 1000;
    return CheckLine(io, slow ? kCheckWarning : kCheckOk, answered, trip.elapsedMs, warningS,
                     timeoutS);
  } catch (const Error& failure) {
    return CheckLine(io, kCheckUnknown, failure.what(), std::nullopt, warningS, timeoutS);
  }
}

int Help(ClientIo& io) {
  io.out << kUsage;
  return kExitOk;
}

}  // namespace

std::string ClientUsage() { return kUsage; }

int RunClientCommand(const std::vector<std::string>& arguments, ClientIo& io) {
  try {
    if (arguments.empty()) throw UsageError("no command given");
    const std::string& command = arguments[0];
    // Checked before the command table, so "help send" prints the whole text and its COMMAND
    // argument is ignored.
    if (command == "help" || command == "--help" || command == "-h") return Help(io);
    if (command == "--version") {
      io.out << "holclient " << kVersion << "\n";
      return kExitOk;
    }
    const auto found = Commands().find(command);
    if (found == Commands().end()) throw UsageError("unknown command \"" + command + "\"");
    // "--help" or "-h" anywhere after the command wins over option parsing, even where it would be
    // an option's value.
    if (std::any_of(arguments.begin() + 1, arguments.end(),
                    [](const std::string& a) { return a == "--help" || a == "-h"; })) {
      return Help(io);
    }
    const Options options = ParseOptions(found->second, arguments);
    try {
      if (command == "send") return Send(io, options);
      if (command == "log") return Log(io, options);
      if (command == "setkeys") return SetKeys(io, options);
      if (command == "status") return Status(io, options);
      if (command == "check") return Check(io, options);
      // The only command left in the table is genkeys.
      return GenKeys(io, options);
    } catch (const Error& failure) {
      // Every command's Error ends up here, except check, which catches its own.
      io.err << "holclient: " << failure.what() << "\n";
      return kExitNotSent;
    }
  } catch (const UsageError& failure) {
    io.err << "holclient: " << failure.what() << "\nTry \"holclient --help\".\n";
    // A monitoring plugin reports a wrong command line as UNKNOWN.
    return !arguments.empty() && arguments[0] == "check" ? kCheckUnknown : kExitUsage;
  }
}

}  // namespace korvel::checks
