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

TEST(SystemdUnitFileTest, DescribesANotifyServiceStartedAtBoot) {
  const std::optional<std::string> text = UnitFileText(
      {"KorvelHOLService", "Korvel HIC Online Service", "/usr/lib/korvelholsvc/korvelholsvc"});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            "[Unit]\n"
            "Description=Korvel HIC Online Service\n"
            "\n"
            "[Service]\n"
            "Type=notify\n"
            "ExecStart=\"/usr/lib/korvelholsvc/korvelholsvc\"\n"
            "TimeoutStopSec=300\n"
            "KillMode=mixed\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");
  EXPECT_THAT(UnitFileText({"S", "100% up", "/x"}).value_or(""),
              ::testing::HasSubstr("\nDescription=100%% up\n"));
  EXPECT_FALSE(UnitFileText({"S", "two\nlines", "/x"}).has_value());
}

TEST(SystemdUnitFileTest, TheServiceNameMustBeAPlainFileName) {
  EXPECT_EQ(UnitFileName("KorvelHOLService"), "KorvelHOLService.service");
  EXPECT_FALSE(UnitFileName("../KorvelHOLService").has_value());
  EXPECT_FALSE(UnitFileName("").has_value());
}

}  // namespace
}  // namespace korvel::platform::posix
