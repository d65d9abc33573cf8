#include "checks/client_command.h"

#include <algorithm>
#include <map>
#include <set>

#include "checks/key_block.h"
#include "checks/request_exchange.h"
#include "checks/request_writer.h"
#include "platform/platform.h"
#include "util/error.h"
#include "util/file_text.h"
#include "util/paths.h"
#include "util/text.h"

namespace korvel::checks {
namespace {

constexpr std::int64_t kDefaultTimeoutSeconds = 330;  // the service allows a child 300 s
constexpr std::int64_t kMaxTimeoutSeconds = 86400;
constexpr std::int32_t kPollMs = 100;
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
  holclient help [COMMAND]      (or: holclient COMMAND --help)

Commands:
  send     Sends the request body (a file, or standard input when --body is "-" or
           missing) with its checksum enciphered with the key block of the key file.
  log      Asks the service for the log files of the HIC Online Java library.
  setkeys  Replaces the service's key block with the key block of NEWFILE. Use NEWFILE
           as --keys for every later request once the answer is "OK".
  genkeys  Writes a fresh random key file, readable by its owner only.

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
  3   the request could not be made or dropped (key file, body or files unusable)
  64  wrong command line
)";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandSpec {
  std::set<std::string> valued;
  std::set<std::string> flags;
  std::set<std::string> required;
};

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

Options ParseOptions(const CommandSpec& spec, const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> value;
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
        value = arguments[++i];
      }
      if (options.values.count(name) > 0) throw UsageError("option " + name + " given twice");
      options.values[name] = *value;
    } else {
      throw UsageError("unknown option \"" + name + "\" for " + arguments[0]);
    }
  }
  for (const std::string& name : spec.required) {
    if (!options.Has(name)) throw UsageError(arguments[0] + " needs " + name);
  }
  return options;
}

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
  return {util::WithTrailingDelimiter(link), util::WithTrailingDelimiter(response)};
}

bool BeginsWithOk(std::string_view response) { return response.rfind("OK", 0) == 0; }

// Drops the request, waits for its response, prints it and tidies up.
int Exchange(ClientIo& io, const Options& options, const std::string& name,
             const std::string& text) {
  const ExchangeDirs dirs = DirsOption(options);
  const bool useMarkers = !options.Flag("--no-markers");
  const std::int64_t timeoutSeconds =
      BoundedNumber(options, "--timeout", kDefaultTimeoutSeconds, 0, kMaxTimeoutSeconds);

  RemoveResponse(io.files, dirs, name);
  DropRequest(io.files, dirs, name, text, useMarkers);
  const std::optional<std::string> response =
      AwaitResponse(io.files, io.clock, dirs, name, useMarkers, timeoutSeconds * 1000, kPollMs);
  if (!response) {
    const bool withdrawn = WithdrawRequest(io.files, dirs, name, useMarkers);
    io.err << "holclient: no response to request \"" << name << "\" within " << timeoutSeconds
           << " s" << (withdrawn ? "; the request was taken back" : "; the service has it") << "\n";
    return kExitTimeOut;
  }
  io.out.write(response->data(), static_cast<std::streamsize>(response->size()));
  io.out.flush();
  RemoveResponse(io.files, dirs, name);
  return BeginsWithOk(*response) ? kExitOk : kExitErrorResponse;
}

std::string ReadBody(ClientIo& io, const Options& options) {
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
  const auto count = static_cast<std::size_t>(BoundedNumber(
      options, "--lines", static_cast<std::int64_t>(kDefaultKeyLineCount), 1, kMaxKeyLines));
  if (io.files.FileExists(path) && !options.Flag("--force")) {
    throw Error("\"" + path + "\" exists; add --force to replace it");
  }
  const std::string text = BuildKeyReplacementRequest(GenerateKeyLines(io.random, count), "keys");
  const platform::Status written =
      io.files.ReplaceFileAtomically(path, text, platform::FileAccess::OwnerOnly);
  if (written.failed()) throw Error(util::CannotCreateMessage(path, written.error()));
  io.out << "holclient: wrote " << count << " key lines to " << path << "\n";
  return kExitOk;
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
    if (command == "help" || command == "--help" || command == "-h") return Help(io);
    const auto found = Commands().find(command);
    if (found == Commands().end()) throw UsageError("unknown command \"" + command + "\"");
    if (std::any_of(arguments.begin() + 1, arguments.end(),
                    [](const std::string& a) { return a == "--help" || a == "-h"; })) {
      return Help(io);
    }
    const Options options = ParseOptions(found->second, arguments);
    try {
      if (command == "send") return Send(io, options);
      if (command == "log") return Log(io, options);
      if (command == "setkeys") return SetKeys(io, options);
      return GenKeys(io, options);
    } catch (const Error& failure) {
      io.err << "holclient: " << failure.what() << "\n";
      return kExitNotSent;
    }
  } catch (const UsageError& failure) {
    io.err << "holclient: " << failure.what() << "\nTry \"holclient --help\".\n";
    return kExitUsage;
  }
}

}  // namespace korvel::checks
