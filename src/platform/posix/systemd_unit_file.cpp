#include "platform/posix/systemd_unit_file.h"

namespace korvel::platform::posix {
namespace {

bool IsControl(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < 32 || code == 127;
}

// A value of a setting that expands specifiers: "%" doubled, no line breaks.
std::optional<std::string> SpecifierSafe(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (IsControl(c)) return std::nullopt;
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> UnitFileName(std::string_view serviceName) {
  if (serviceName.empty() || serviceName.find('/') != std::string_view::npos) return std::nullopt;
  for (const char c : serviceName) {
    if (IsControl(c)) return std::nullopt;
  }
  return std::string(serviceName) + ".service";
}

std::optional<std::string> QuotedExecPath(std::string_view programPath) {
  if (programPath.empty() || programPath.front() != '/') return std::nullopt;
  std::string out = "\"";
  for (const char c : programPath) {
    if (IsControl(c) || c == '$') return std::nullopt;
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

std::optional<std::string> UnitFileText(const ServiceDefinition& definition) {
  const std::optional<std::string> description = SpecifierSafe(definition.displayName);
  const std::optional<std::string> exec = QuotedExecPath(definition.programPath);
  if (!description || !exec) return std::nullopt;
  // KillMode=mixed: a stop signals the service alone; it ends its child programs itself in its
  // shut-down work, and systemd kills whatever is left once the service has exited.
  return "[Unit]\n"
         "Description=" +
         *description +
         "\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "ExecStart=" +
         *exec +
         "\n"
         "TimeoutStopSec=" +
         std::to_string(kStopTimeoutSeconds) +
         "\n"
         "KillMode=mixed\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

}  // namespace korvel::platform::posix
