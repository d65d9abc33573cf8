// Relay cases with what only POSIX file names and file systems have: double quotes, "|" and
// names near 255 bytes, and symbolic links.
#include <filesystem>

#include "relay/completion.h"
#include "relay_fixture.h"

namespace korvel::relay {
namespace {

TEST_F(RelayTest, NamesOnlyPosixCanHoldTravelTheWholeWayAsOneArgument) {
  const std::vector<std::string> names = {"quote\" and 'single'", "$(rm -rf x); `y` | z",
                                          std::string(246, 'n')};
  ExpectRelayedInOnePass(names);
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

// Directories every account may write into, or links in their place, are named at start; the
// relay serves what it can all the same.
TEST_F(RelayTest, StartWarnsOfExchangeDirectoriesOpenToEveryAccountOrLinked) {
  namespace fs = std::filesystem;
  Started();
  EXPECT_TRUE(observer_.warnings.empty());

  dir_.MakeDir("link/control");
  dir_.MakeDir("elsewhere");
  fs::permissions(dir_ / "link", fs::perms::all | fs::perms::sticky_bit);
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "response/control");
  fs::permissions(dir_ / "link/control", fs::perms::others_write, fs::perm_options::add);
  Started();
  EXPECT_EQ(
      observer_.warnings,
      (std::vector<std::string>{
          "Exchange directory \"" + dir_ / "link/" + "\" is writable by every account",
          "Exchange directory \"" + dir_ / "link/control/" + "\" is writable by every account",
          "Exchange directory \"" + dir_ / "response/control/" + "\" is a link"}));
}

}  // namespace
}  // namespace korvel::relay
