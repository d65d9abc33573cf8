#include "platform/posix/systemd_unit_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvel::platform::posix {
namespace {

TEST(SystemdUnitFileTest, QuotesTheProgramPathSoSystemdRunsExactlyThatFile) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/usr/lib/korvelholsvc/korvelholsvc", "\"/usr/lib/korvelholsvc/korvelholsvc\""},
      {"/opt/Korvel HOL/korvelholsvc", "\"/opt/Korvel HOL/korvelholsvc\""},
      {"/opt/100%/svc", "\"/opt/100%%/svc\""},
      {"/opt/a\\b/svc", "\"/opt/a\\\\b/svc\""},
      {"/opt/a\"b/svc", "\"/opt/a\\\"b/svc\""},
      {"/opt/a;b/svc", "\"/opt/a;b/svc\""},
      // What systemd would expand or refuses, and paths it cannot start, are not written.
      {"/opt/$HOME/svc", std::nullopt},
      {"/opt/a\nExecStartPre=/bin/evil", std::nullopt},
      {"/opt/a\tb", std::nullopt},
      {"relative/svc", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, quoted] : cases) EXPECT_EQ(QuotedExecPath(path), quoted) << path;
}

TEST(SystemdUnitFileTest, DescribesAConfinedNotifyServiceStartedAtBoot) {
  const std::optional<std::string> text = UnitFileText({"KorvelHOLService",
                                                        "Korvel HIC Online Service",
                                                        "/usr/lib/korvelholsvc/korvelholsvc",
                                                        {"/srv/hol/link", "/srv/hol/response"}});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            "[Unit]\n"
            "Description=Korvel HIC Online Service\n"
            "Documentation=man:korvelholsvc(8) man:korvelholsvc.inf(5)\n"
            "Wants=network-online.target\n"
            "After=network-online.target\n"
            "StartLimitIntervalSec=600\n"
            "StartLimitBurst=5\n"
            "\n"
            "[Service]\n"
            "Type=notify\n"
            "ExecStart=\"/usr/lib/korvelholsvc/korvelholsvc\"\n"
            "TimeoutStopSec=300\n"
            "KillMode=mixed\n"
            "Restart=on-failure\n"
            "RestartSec=10\n"
            "StateDirectory=korvelholsvc\n"
            "StateDirectoryMode=0700\n"
            "ConfigurationDirectory=korvelholsvc\n"
            "WorkingDirectory=%S/korvelholsvc\n"
            "ReadWritePaths=\"-/srv/hol/link\"\n"
            "ReadWritePaths=\"-/srv/hol/response\"\n"
            "UMask=0077\n"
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
            "CapabilityBoundingSet=CAP_DAC_OVERRIDE CAP_DAC_READ_SEARCH CAP_FOWNER CAP_KILL\n"
            "SystemCallArchitectures=native\n"
            "SystemCallFilter=@system-service\n"
            "SystemCallFilter=~@privileged\n"
            "SystemCallErrorNumber=EPERM\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n"
            "Alias=korvelholsvc.service\n");
  EXPECT_THAT(UnitFileText({"S", "100% up", "/x", {}}).value_or(""),
              ::testing::HasSubstr("\nDescription=100%% up\n"));
  EXPECT_FALSE(UnitFileText({"S", "two\nlines", "/x", {}}).has_value());
  // An exchange directory that cannot be written safely fails the whole unit rather than
  // leaving the service without it.
  EXPECT_FALSE(UnitFileText({"S", "S", "/x", {"/srv/ok", "/srv/a\nExecStartPre=/bin/evil"}}));
}

TEST(SystemdUnitFileTest, QuotesWritableDirectoriesAndRefusesWhatWouldOpenMore) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/srv/hol/link", "\"-/srv/hol/link\""},
      {"/srv/hol/link/", "\"-/srv/hol/link\""},
      {"/srv/HOL share/link", "\"-/srv/HOL share/link\""},
      {"/srv/100%/link", "\"-/srv/100%%/link\""},
      // The root would make the whole file system writable; relative paths have no meaning.
      {"/", std::nullopt},
      {"//", std::nullopt},
      {"link", std::nullopt},
      {"", std::nullopt},
      {"/srv/a\"b", std::nullopt},
      {"/srv/a\\b", std::nullopt},
      {"/srv/a\nb", std::nullopt},
  };
  for (const auto& [path, quoted] : cases) EXPECT_EQ(QuotedWritablePath(path), quoted) << path;
}

TEST(SystemdUnitFileTest, TheServiceNameMustBeAPlainFileName) {
  EXPECT_EQ(UnitFileName("KorvelHOLService"), "KorvelHOLService.service");
  EXPECT_FALSE(UnitFileName("../KorvelHOLService").has_value());
  EXPECT_FALSE(UnitFileName("").has_value());
}

}  // namespace
}  // namespace korvel::platform::posix
