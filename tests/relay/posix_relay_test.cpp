// Relay cases with what only POSIX file names and file systems have: double quotes, "|" and
// names near 255 bytes, and symbolic links.
#include <filesystem>

#include "relay/completion.h"
#include "relay_fixture.h"

namespace korvel::relay {
namespace {

TEST_F(RelayTest, NamesOnlyPosixCanHoldTravelTheWholeWayAsOneArgument) {
  // The "child" answers with the name it was given, the moment it is started.
  processes_.OnLaunch([&](const testing::FakeProcessControl::LaunchCall& call) {
    const std::string taken = call.arguments[0].substr((dir_ / "link/").size());
    dir_.Write("response/" + taken.substr(0, taken.size() - 4) + ".rest", "OK\r\n" + taken);
  });
  const std::string names[] = {"quote\" and 'single'", "$(rm -rf x); `y` | z",
                               std::string(246, 'n')};
  Worker& worker = Started();
  for (const auto& name : names) Drop(name, ValidRequest());
  worker.RunPass();
  ASSERT_EQ(processes_.launches().size(), std::size(names));
  for (const auto& name : names) {
    EXPECT_EQ(dir_.Read("response/" + name + ".resp"), "OK\r\n" + name + ".hlt") << name;
    EXPECT_TRUE(dir_.Exists("response/control/" + name + ".resp")) << name;
    EXPECT_FALSE(dir_.Exists("link/" + name + ".hlt")) << name;
  }
  for (const auto& launch : processes_.launches()) EXPECT_EQ(launch.arguments.size(), 3u);
}

TEST_F(RelayTest, ASquatterOnTheRawResponseNameDoesNotReceiveTheAnswer) {
  Started();
  const platform::ProcessId pid = 500;
  processes_.AddProcess(pid, "tarnex.exe");
  dir_.Write("link/linked.hlt", "request");
  worker_->running().push_back({"linked.hlt", pid, true, 0, 0});
  dir_.Write("elsewhere", "precious");
  std::filesystem::create_symlink(dir_ / "elsewhere", dir_ / "response/linked.rest");
  processes_.MarkEnded(pid);
  CheckRunningRequests(Context(), 0);
  EXPECT_EQ(dir_.Read("elsewhere"), "precious");
  EXPECT_EQ(dir_.Read("response/linked.resp"), "ERROR\r\nInternal Error\r\n");
}

}  // namespace
}  // namespace korvel::relay
