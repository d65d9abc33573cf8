#pragma once

// The stand-in for the child program tarnex.exe, used by the tests and the example set-up.
//
//   tarnex.exe <taken request L/X.hlt> <response directory R/> /k
//
// It reads the taken request (and leaves it in place) and answers with the raw response
// R/X.rest: "OK\r\n" followed by the request body, byte for byte (everything after the
// header line, directive lines included). The response is written whole under a name that
// no scan of raw responses matches, then renamed to X.rest, so that it never appears
// incomplete. Then the program ends.
//
// Lines of the body of the form TARNEX:NAME or TARNEX:NAME=VALUE (names without regard to
// case, values as integers in milliseconds or bytes) make it misbehave on purpose:
//
//   TARNEX:SLOW=<ms>      wait that long before answering
//   TARNEX:NEVER          never answer; run until ended by force
//   TARNEX:NORESPONSE     end without writing a response
//   TARNEX:EMPTY          answer with an empty response
//   TARNEX:BLANKFIRST     answer with a blank first line ("\r\n" before the answer)
//   TARNEX:LARGE=<bytes>  answer "OK\r\n" followed by that many bytes of a fixed pattern
//   TARNEX:ENV=<NAME>     answer "OK\r\n" followed by the value of the environment variable
//                         NAME (empty when unset) and "\r\n"
//   TARNEX:LOCKED=<ms>    create X.rest under its final name held open and locked, write the
//                         first half of the answer, wait that long, write the rest, let go
//   TARNEX:LINGER=<ms>    keep running that long after answering
//   TARNEX:STORE          create the store directory PsiStores/<own process id>/ beside the
//                         program with one file in it, as real children do
//
// Directives combine: STORE, then SLOW, then NEVER or NORESPONSE, then the answer (ENV before
// LARGE before the echoed body; EMPTY before BLANKFIRST), then LINGER.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process_control.h"

namespace korvel::tarnex {

struct Directives {
  std::int32_t slowMs = 0;
  bool never = false;
  bool noResponse = false;
  bool empty = false;
  bool blankFirst = false;
  std::optional<std::size_t> largeBytes;
  std::optional<std::string> environmentName;
  std::optional<std::int32_t> lockedMs;
  std::int32_t lingerMs = 0;
  bool store = false;
};

enum ExitCode : int {
  kExitDone = 0,
  kExitUsage = 2,
  kExitCannotRead = 3,
  kExitCannotAnswer = 4,
};

// What the child needs of its surroundings; main wires in the native platform.
struct ChildHost {
  platform::FileSystem& files;
  platform::Clock& clock;
  platform::ProcessEnvironment& environment;
  platform::ProcessId ownPid = 0;
  std::string executableDir;  // ends with the path delimiter
  // Creates path held against reading and renaming, writes the first half of bytes, waits
  // holdMs, writes the rest and lets go. False when the file could not be created.
  std::function<bool(const std::string& path, std::string_view bytes, std::int32_t holdMs)>
      writeHeld;
};

// Directive lines of the request body; the header line never counts.
Directives ParseDirectives(std::string_view request);
// Everything after the header line and its line break.
std::string_view RequestBody(std::string_view request);
// The answer the directives ask for (without the effects on timing and files).
std::string BuildAnswer(std::string_view request, const Directives& directives,
                        platform::ProcessEnvironment& environment);
// count bytes of the fixed LARGE pattern: lines of 62 characters, each ended by CR LF.
std::string LargeBody(std::size_t count);

// Runs the child with its command-line arguments (the program name excluded); returns the
// exit code. Problems are reported on stderr.
int RunChild(ChildHost& host, const std::vector<std::string>& arguments);

// The native writeHeld: a platform::HeldFile, paused with clock.
bool WriteHeldFile(platform::Clock& clock, const std::string& path, std::string_view bytes,
                   std::int32_t holdMs);

}  // namespace korvel::tarnex
