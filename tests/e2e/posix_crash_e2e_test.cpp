// The service killed with SIGKILL again and again while requests flow, and started anew each
// time: every request still gets exactly one answer, its own child's or "Internal Error".
#include <signal.h>

#include "crash_run.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;

using CrashEndToEndTest = CrashRunTest;

TEST_F(CrashEndToEndTest, EveryRequestIsAnsweredExactlyOnceAcrossKills) {
  Run({180, 36, 400ms}, [](testing::BackgroundProgram& service) { service.Signal(SIGKILL); });
}

}  // namespace
}  // namespace korvel
