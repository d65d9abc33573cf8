#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "checks/random_source.h"
#include "checks/request_exchange.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace korvel::checks {

// Exit codes of the client tool.
inline constexpr int kExitOk = 0;             // the response begins with "OK" (genkeys: done)
inline constexpr int kExitErrorResponse = 1;  // any other response ("ERROR ...")
inline constexpr int kExitTimeOut = 2;        // no response within the time limit
inline constexpr int kExitNotSent = 3;        // the request could not be made or dropped
inline constexpr int kExitUsage = 64;         // the command line is wrong
inline constexpr int kExitInterrupted = 130;  // interrupted; the request was taken back or
                                              // its response removed where that was possible

// Exit codes of "holclient check", as monitoring plugins use them.
inline constexpr int kCheckOk = 0;
inline constexpr int kCheckWarning = 1;   // answered "OK", but slower than --warning
inline constexpr int kCheckCritical = 2;  // no answer in time, or an answer other than "OK"
inline constexpr int kCheckUnknown = 3;   // the check itself could not be made

// What the client tool needs from its surroundings; the program passes the native ones.
struct ClientIo {
  platform::FileSystem& files;
  platform::Clock& clock;
  RandomSource& random;
  // The whole of standard input, or nothing when it cannot be read.
  std::function<std::optional<std::string>()> readStandardInput;
  std::ostream& out;
  std::ostream& err;
  // True once the person asked the command to end (interrupt, termination); may be empty.
  std::function<bool()> interrupted = {};
  // The directory pairs named by a settings file of the service; raises korvel::Error when it
  // cannot be read. May be empty: "status" then takes --link and --response only.
  std::function<std::vector<ExchangeDirs>(const std::string& settingsPath)> readSettingsPairs = {};
};

// Runs one client command; arguments exclude the program name. Returns the exit code.
int RunClientCommand(const std::vector<std::string>& arguments, ClientIo& io);

// The --help text.
std::string ClientUsage();

}  // namespace korvel::checks
