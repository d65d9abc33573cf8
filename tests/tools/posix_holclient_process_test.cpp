// The built client, interrupted while it waits for a response that does not come.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;

// Each signal runs its own client under a separate name, so the two runs' files do not collide in
// the shared directories. Signalling only after the control file appears makes sure the request
// was dropped before the interrupt.
TEST(HolclientProcessTest, AnInterruptOrTerminationTakesTheRequestBackBeforeItEnds) {
  testing::TempDir dir;
  dir.MakeDir("link");
  dir.MakeDir("response");
  for (const int signal : {SIGINT, SIGTERM}) {
    const std::string name = "sig" + std::to_string(signal);
    testing::BackgroundProgram client(
        KORVEL_HOLCLIENT_PROGRAM,
        {"log", "--link", dir / "link", "--response", dir / "response", "--name", name},
        dir / "client.err");
    ASSERT_TRUE(testing::WaitUntil([&] { return dir.Exists("link/control/" + name + ".hlf"); }))
        << "the request was not dropped";
    client.Signal(signal);
    // The same exit code, 130, is expected for either signal, and the client's error output is
    // attached to a failure.
    EXPECT_EQ(client.Wait(30s), 130) << dir.Read("client.err");
    EXPECT_FALSE(dir.Exists("link/" + name + ".hlf"));
    EXPECT_FALSE(dir.Exists("link/control/" + name + ".hlf"));
    EXPECT_NE(dir.Read("client.err").find("taken back"), std::string::npos);
  }
}

}  // namespace
}  // namespace korvel
