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
  // How confined the unit is, systemd itself rates (tools/test-deb.sh); here what the service
  // relies on.
  const std::optional<std::string> text = UnitFileText({"KorvelHOLService",
                                                        "Korvel HIC Online Service",
                                                        "/usr/lib/korvelholsvc/korvelholsvc",
                                                        {"/srv/hol/link", "/srv/hol/response"}});
  ASSERT_TRUE(text.has_value());
  EXPECT_THAT(*text, ::testing::StartsWith("[Unit]\nDescription=Korvel HIC Online Service\n"));
  for (const char* line : {
           "\n[Service]\nType=notify\nExecStart=\"/usr/lib/korvelholsvc/korvelholsvc\"\n",
           "\nTimeoutStopSec=300\nKillMode=mixed\n",
           // A crash loop ends in a failed unit.
           "\nStartLimitIntervalSec=600\nStartLimitBurst=5\n",
           "\nRestart=on-failure\n",
           // The home that the service asks systemd for, and the children's working directory.
           "\nStateDirectory=korvelholsvc\nStateDirectoryMode=0700\n",
           "\nConfigurationDirectory=korvelholsvc\n",
           "\nWorkingDirectory=%S/korvelholsvc\n",
           "\nProtectSystem=strict\n",
           "\nReadWritePaths=\"-/srv/hol/link\"\nReadWritePaths=\"-/srv/hol/response\"\n",
           "\n[Install]\nWantedBy=multi-user.target\nAlias=korvelholsvc.service\n",
       }) {
    EXPECT_THAT(*text, ::testing::HasSubstr(line));
  }
  // The child needs the network and a Java runtime, whose compiler writes code.
  EXPECT_THAT(*text, ::testing::Not(::testing::HasSubstr("PrivateNetwork=")));
  EXPECT_THAT(*text, ::testing::Not(::testing::HasSubstr("MemoryDenyWriteExecute=")));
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
