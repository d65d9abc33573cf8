#include "tarnex/tarnex_child.h"

#include <algorithm>
#include <iostream>

#include "platform/platform.h"
#include "util/paths.h"
#include "util/protocol.h"
#include "util/text.h"

namespace korvel::tarnex {
namespace {

constexpr std::string_view kDirectivePrefix = "TARNEX:";
constexpr std::string_view kLargePattern =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz\r\n";
constexpr std::string_view kStoreFileName = "session.dat";

// Unparseable text and negatives both become 0, so "SLOW=abc" and "SLOW=-5" wait 0 ms.
std::int32_t NonNegative(std::string_view text) {
  const std::optional<std::int32_t> value = util::ParseInteger(text);
  return value ? std::max<std::int32_t>(*value, 0) : 0;
}

void ApplyDirective(std::string_view name, std::string_view value, Directives& directives) {
  // Names compare upper-cased, so "slow" is SLOW; a repeated directive overwrites the earlier one,
  // and flags ignore any value.
  const std::string upper = util::UpperAscii(name);
  if (upper == "SLOW") {
    directives.slowMs = NonNegative(value);
  } else if (upper == "NEVER") {
    directives.never = true;
  } else if (upper == "NORESPONSE") {
    directives.noResponse = true;
  } else if (upper == "EMPTY") {
    directives.empty = true;
  } else if (upper == "BLANKFIRST") {
    directives.blankFirst = true;
  } else if (upper == "LARGE") {
    // LARGE with no value or a bad one still sets largeBytes to 0. Presence alone selects it in
    // BuildAnswer, so the answer is just "OK" and its line break.
    directives.largeBytes = static_cast<std::size_t>(NonNegative(value));
  } else if (upper == "ENV") {
    directives.environmentName = std::string(value);
  } else if (upper == "LOCKED") {
    // Any LOCKED, even with 0 ms, is present and so selects held writing in RunChild.
    directives.lockedMs = NonNegative(value);
  } else if (upper == "LINGER") {
    directives.lingerMs = NonNegative(value);
  } else if (upper == "STORE") {
    directives.store = true;
  } else {
    std::cerr << "tarnex: unknown directive " << name << "\n";
  }
}

// Creates PsiStores/<pid>/ beside the program with one file in it; failures only reported.
void CreateStore(ChildHost& host, const std::string& requestName) {
  const std::string root =
      host.executableDir + std::string(protocol::kStoreRootName) + platform::kPathDelimiter;
  // executableDir ends with the delimiter, so pid 4711 gives <dir><root>/4711/ with the platform's
  // delimiter.
  const std::string store = root + util::DecimalText(host.ownPid) + platform::kPathDelimiter;
  // The root is made before the store inside it. AlreadyExists is accepted at either level, so a
  // root left by an earlier run does no harm. Any other failure stops before the file is written.
  for (const std::string& dir : {root, store}) {
    const platform::Status made = host.files.MakeDirectory(dir);
    if (made.failed() && made.error().kind != platform::OsErrorKind::AlreadyExists) {
      std::cerr << "tarnex: cannot create " << dir << ": " << made.error().description << "\n";
      return;
    }
  }
  // The store file's content is the request's file name.
  if (!host.files.WriteWholeFile(store + std::string(kStoreFileName), requestName).ok()) {
    std::cerr << "tarnex: cannot write the store file in " << store << "\n";
  }
}

// Writes the answer whole under a passing name, then gives it its final name.
bool WriteResponse(ChildHost& host, const std::string& rawPath, std::string_view answer) {
  // For "R/X.rest" and pid 12 the passing name is "R/X.rest.12.part"; the pid keeps two children's
  // passing names apart.
  const std::string passing = rawPath + "." + util::DecimalText(host.ownPid) + ".part";
  const platform::Status written = host.files.WriteWholeFile(passing, answer);
  if (written.failed()) {
    std::cerr << "tarnex: cannot write " << passing << ": " << written.error().description << "\n";
    // A partly written passing file is removed; the result of the removal is not checked.
    platform::IgnoreFailure(host.files.RemoveFile(passing));
    return false;
  }
  // The answer takes its final name only after it is written whole; if the rename fails, the
  // passing file is removed so nothing stays behind.
  if (host.files.Rename(passing, rawPath).failed()) {
    std::cerr << "tarnex: cannot rename " << passing << " to " << rawPath << "\n";
    platform::IgnoreFailure(host.files.RemoveFile(passing));
    return false;
  }
  return true;
}

}  // namespace

std::string_view RequestBody(std::string_view request) {
  const std::size_t end = request.find_first_of("\r\n");
  if (end == std::string_view::npos) return {};
  // The first CR or LF ends the header, and a CR directly followed by LF is skipped as one break.
  // "H\r\nB" and "H\nB" both give "B", and a request without any break has no body.
  const std::size_t breakLength = request.compare(end, 2, "\r\n") == 0 ? 2 : 1;
  return request.substr(end + breakLength);
}

Directives ParseDirectives(std::string_view request) {
  Directives directives;
  const std::vector<std::string> lines = util::SplitLines(request);
  // Starting at 1 keeps the header line from ever counting as a directive, even if it begins with
  // TARNEX:.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!util::StartsWithIgnoreCaseAscii(line, kDirectivePrefix)) continue;
    const std::string_view rest = std::string_view(line).substr(kDirectivePrefix.size());
    // Only the first '=' splits, so a value may hold more '='; a line without one passes an empty
    // value.
    const std::size_t equals = rest.find('=');
    if (equals == std::string_view::npos) {
      ApplyDirective(rest, {}, directives);
    } else {
      ApplyDirective(rest.substr(0, equals), rest.substr(equals + 1), directives);
    }
  }
  return directives;
}

std::string LargeBody(std::size_t count) {
  std::string body;
  body.reserve(count);
  while (body.size() < count) {
    // The 64-byte pattern is repeated and the last copy cut short: a count of 100 gives one whole
    // copy plus its first 36 bytes.
    body.append(kLargePattern.substr(0, std::min(kLargePattern.size(), count - body.size())));
  }
  return body;
}

std::string BuildAnswer(std::string_view request, const Directives& directives,
                        platform::ProcessEnvironment& environment) {
  // EMPTY beats every other answer directive, BLANKFIRST included, giving zero bytes.
  if (directives.empty) return {};
  std::string answer(protocol::kOkPrefix);
  if (directives.environmentName) {
    answer += environment.Get(*directives.environmentName) + "\r\n";
  } else if (directives.largeBytes) {
    answer += LargeBody(*directives.largeBytes);
  } else {
    answer += RequestBody(request);
  }
  // BLANKFIRST puts CR LF before the "OK" prefix.
  return directives.blankFirst ? "\r\n" + answer : answer;
}

int RunChild(ChildHost& host, const std::vector<std::string>& arguments) {
  // The optional third argument is accepted but never read.
  if (arguments.size() < 2 || arguments.size() > 3) {
    std::cerr << "usage: tarnex.exe <taken request> <response directory> /k\n";
    return kExitUsage;
  }
  const std::string& requestPath = arguments[0];
  const platform::Result<std::string> request = host.files.ReadWholeFile(requestPath);
  if (request.failed()) {
    std::cerr << "tarnex: cannot read " << requestPath << ": " << request.error().description
              << "\n";
    return kExitCannotRead;
  }
  const Directives directives = ParseDirectives(request.value());
  const std::string requestFile = util::FileNamePart(requestPath);

  if (directives.store) CreateStore(host, requestFile);
  // Without SLOW this pauses 0 ms.
  host.clock.Pause(directives.slowMs);
  if (directives.never) {
    // This never returns; the process runs until it is killed.
    for (;;) host.clock.Pause(1000);
  }
  // NORESPONSE ends with success without writing anything.
  if (directives.noResponse) return kExitDone;

  const std::string answer = BuildAnswer(request.value(), directives, host.environment);
  // The directory may be given with or without its final delimiter; the response is named after
  // the request with the raw response extension.
  const std::string rawPath = util::WithTrailingDelimiter(arguments[1]) +
                              util::ChangeFileExt(requestFile, protocol::kRawResponseExt);
  const bool answered = directives.lockedMs ? host.writeHeld(rawPath, answer, *directives.lockedMs)
                                            : WriteResponse(host, rawPath, answer);
  if (!answered) return kExitCannotAnswer;
  // LINGER applies only after a successful answer.
  host.clock.Pause(directives.lingerMs);
  return kExitDone;
}

}  // namespace korvel::tarnex
