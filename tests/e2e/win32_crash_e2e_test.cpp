// The service in the foreground ended with TerminateProcess again and again while requests
// flow, and started anew each time: every request still gets exactly one answer, its own
// child's or "Internal Error". A shorter run than on Linux: every start under Wine is slow.
#include <windows.h>

#include "crash_run.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;

using CrashEndToEndTest = CrashRunTest;

TEST_F(CrashEndToEndTest, EveryRequestIsAnsweredExactlyOnceAcrossForcedEnds) {
  // Starts take longer here, so the kills are spread further to find work in flight.
  Run({30, 6, 1000ms}, [](testing::BackgroundProgram& service) {
    const HANDLE process =
        ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(service.pid()));
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(::TerminateProcess(process, 1));
    ::CloseHandle(process);
  });
}

}  // namespace
}  // namespace korvel
