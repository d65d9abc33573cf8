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

// What the service and its children may do. They need the network (the child's exchange), a
// Java runtime (no MemoryDenyWriteExecute=: its compiler writes code), the process list (to
// end every child program) and, as root, access to files that client accounts own in the
// exchange directories; nothing else. Files the service and its children create are never
// open to other accounts, but the group of the directory they lie in (the client accounts'
// group, through the directory's setgid bit) may read a response; what carries keys is
// created readable by the owner alone.
constexpr std::string_view kConfinement =
    "UMask=0007\n"
    "ProtectSystem=strict\n"
    "ProtectHome=read-only\n"
    "PrivateTmp=yes\n"
    "PrivateDevices=yes\n"
    "PrivateIPC=yes\n"
    "PrivateMounts=yes\n"
    "ProtectKernelTunables=yes\n"
    "ProtectKernelModules=yes\n"
    "ProtectKernelLogs=yes\n"
    "ProtectControlGroups=yes\n"
    "ProtectClock=yes\n"
    "ProtectHostname=yes\n"
    "NoNewPrivileges=yes\n"
    "RestrictSUIDSGID=yes\n"
    "RestrictNamespaces=yes\n"
    "RestrictRealtime=yes\n"
    "LockPersonality=yes\n"
    "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\n"
    "CapabilityBoundingSet=CAP_DAC_OVERRIDE CAP_DAC_READ_SEARCH CAP_FOWNER CAP_KILL "
    "CAP_LINUX_IMMUTABLE\n"
    "SystemCallArchitectures=native\n"
    "SystemCallFilter=@system-service\n"
    "SystemCallFilter=~@privileged\n"
    "SystemCallErrorNumber=EPERM\n";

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

std::optional<std::string> QuotedWritablePath(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty() || path.front() != '/' || path == "/") return std::nullopt;
  std::string out = "\"-";
  for (const char c : path) {
    if (IsControl(c) || c == '"' || c == '\\') return std::nullopt;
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
  std::string writable;
  for (const std::string& directory : definition.writableDirectories) {
    const std::optional<std::string> word = QuotedWritablePath(directory);
    if (!word) return std::nullopt;
    writable += "ReadWritePaths=" + *word + "\n";
  }
  const std::string directoryName(kServiceDirectoryName);
  // A crash restarts the service; five failed starts within ten minutes leave the unit failed.
  // KillMode=mixed: a stop signals the service alone; it ends its child programs itself in its
  // shut-down work, and systemd kills whatever is left once the service has exited. The
  // children start in the state directory, where they keep their stores.
  return "[Unit]\n"
         "Description=" +
         *description +
         "\n"
         "Documentation=man:korvelholsvc(8) man:korvelholsvc.inf(5)\n"
         "Wants=network-online.target\n"
         "After=network-online.target\n"
         "StartLimitIntervalSec=600\n"
         "StartLimitBurst=5\n"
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
         "Restart=on-failure\n"
         "RestartSec=10\n"
         "StateDirectory=" +
         directoryName +
         "\n"
         "StateDirectoryMode=0700\n"
         "ConfigurationDirectory=" +
         directoryName +
         "\n"
         "WorkingDirectory=%S/" +
         directoryName + "\n" + writable + std::string(kConfinement) +
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n"
         "Alias=" +
         std::string(kUnitAlias) + "\n";
}

}  // namespace korvel::platform::posix
