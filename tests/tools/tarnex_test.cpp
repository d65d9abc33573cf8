// The stand-in child program: its logic run in process on real files with a fake clock, and
// the built tarnex.exe started as the service starts it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"
#include "support/fake_clock.h"
#include "support/fake_process_environment.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "tarnex/tarnex_child.h"

namespace korvel::tarnex {
namespace {

namespace fs = std::filesystem;
using testing::WaitUntil;

// One call to the host's writeHeld hook, recorded so a test can check path, bytes and hold time
// without a real locked write.
struct HeldWrite {
  std::string path;
  std::string bytes;
  std::int32_t holdMs = 0;
};

class TarnexChildTest : public ::testing::Test {
 protected:
  TarnexChildTest() {
    dir_.MakeDir("link");
    dir_.MakeDir("response");
    dir_.MakeDir("bin");
    // The hook records the write and reports success, so a LOCKED answer writes no file of its
    // own.
    host_.writeHeld = [this](const std::string& path, std::string_view bytes, std::int32_t holdMs) {
      held_.push_back({path, std::string(bytes), holdMs});
      return true;
    };
  }

  // Drops the request link/<name> and runs the child on it as the service would.
  int Run(const std::string& name, const std::string& content) {
    dir_.Write("link/" + name, content);
    // The arguments are the request path, the response directory with its trailing slash, and /k.
    return RunChild(host_, {dir_ / ("link/" + name), dir_ / "response/", "/k"});
  }

  // Names of every entry in response/, used to check that nothing beyond the expected answers was
  // written.
  std::vector<std::string> ResponseFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "response")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  testing::TempDir dir_;
  platform::FileSystem& files_ = platform::NativePlatform().files;
  testing::FakeClock clock_;
  testing::FakeProcessEnvironment environment_;
  // 4711 is the process id the child takes as its own; StoreDirectoryIsNamedAfterTheOwnProcessId
  // expects the store under bin/PsiStores/4711.
  ChildHost host_{files_, clock_, environment_, 4711, dir_ / "bin/", {}};
  std::vector<HeldWrite> held_;
};

TEST_F(TarnexChildTest, AnswersWithTheDirectivesApplied) {
  environment_.values["HICOL_LIB_PATH"] = "/opt/hicol lib";
  struct Case {
    const char* label;
    std::string request;
    std::string answer;
  };
  // For "large", LARGE=70 gives the 64-byte pattern (the 62 digits and letters plus CRLF) once,
  // then its first 6 bytes. For "unset variable", a missing variable answers an empty line.
  const Case cases[] = {
      {"echo", "HEADER,1,2,3,4\r\nPATIENT,42\r\nLINE TWO\r\n", "OK\r\nPATIENT,42\r\nLINE TWO\r\n"},
      {"bare line feeds kept", "H\nA\nB", "OK\r\nA\nB"},
      {"header only", "HEADER", "OK\r\n"},
      {"directive in header ignored", "TARNEX:EMPTY\r\nBODY\r\n", "OK\r\nBODY\r\n"},
      {"empty", "H\r\nTARNEX:EMPTY\r\n", ""},
      {"empty wins over blank first", "H\r\ntarnex:blankfirst\r\nTARNEX:EMPTY\r\n", ""},
      {"blank first", "H\r\nTARNEX:BLANKFIRST\r\n", "\r\nOK\r\nTARNEX:BLANKFIRST\r\n"},
      {"environment", "H\r\nTARNEX:ENV=HICOL_LIB_PATH\r\n", "OK\r\n/opt/hicol lib\r\n"},
      {"unset variable", "H\r\nTARNEX:ENV=NOT_SET\r\n", "OK\r\n\r\n"},
      {"large", "H\r\nTARNEX:LARGE=70\r\n",
       "OK\r\n0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz\r\n012345"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Names with a space check that paths pass through intact; request 1.hlt is answered as
    // request 1.rest, with the extension replaced.
    const std::string name = "request " + std::to_string(++n) + ".hlt";
    EXPECT_EQ(Run(name, c.request), kExitDone) << c.label;
    const std::string raw = "response/request " + std::to_string(n) + ".rest";
    ASSERT_TRUE(dir_.Exists(raw)) << c.label;
    EXPECT_EQ(dir_.Read(raw), c.answer) << c.label;
    EXPECT_EQ(dir_.Read("link/" + name), c.request) << "the request stays in place";
  }
  // Exactly one file per case: any leftover name in response/ would raise the count.
  EXPECT_EQ(ResponseFiles().size(), std::size(cases)) << "a passing name was left behind";
}

TEST_F(TarnexChildTest, LargeAnswersHaveExactlyTheAskedSize) {
  ASSERT_EQ(Run("big.hlt", "H\r\nTARNEX:LARGE=5000000\r\n"), kExitDone);
  const std::string answer = dir_.Read("response/big.rest");
  // The 4 bytes of OK and CRLF, then exactly 5000000 body bytes.
  ASSERT_EQ(answer.size(), 4u + 5000000u);
  EXPECT_EQ(answer.substr(4, 64), LargeBody(64));
  // 5000000 - 64 = 4999936 = 64 × 78124, so the last 64 bytes start a fresh pattern and equal
  // LargeBody(64).
  EXPECT_EQ(LargeBody(5000000).substr(4999936), LargeBody(64));
}

TEST_F(TarnexChildTest, WaitsBeforeAnsweringAndLingersAfter) {
  std::vector<bool> answeredAtPause;
  // The hook records at each pause whether the answer exists yet. It is false during the 250 ms
  // SLOW wait and true during the 75 ms LINGER after writing, although LINGER comes first in the
  // request.
  clock_.OnPause([&](std::int32_t) { answeredAtPause.push_back(dir_.Exists("response/x.rest")); });
  ASSERT_EQ(Run("x.hlt", "H\r\nTARNEX:LINGER=75\r\nTARNEX:SLOW=250\r\n"), kExitDone);
  EXPECT_EQ(clock_.pauses(), (std::vector<std::int32_t>{250, 75}));
  EXPECT_EQ(answeredAtPause, (std::vector<bool>{false, true}));
}

TEST_F(TarnexChildTest, NeverAnswersAndRunsOn) {
  struct Stop {};
  // The child never ends on its own, so the 50th pause throws Stop to get out of RunChild.
  clock_.OnPause([&](std::int32_t) {
    if (clock_.pauses().size() == 50) throw Stop{};
  });
  EXPECT_THROW(Run("x.hlt", "H\r\nTARNEX:SLOW=10\r\nTARNEX:NEVER\r\n"), Stop);
  EXPECT_EQ(clock_.pauses().front(), 10);
  EXPECT_TRUE(ResponseFiles().empty());
}

TEST_F(TarnexChildTest, EndsWithoutResponseWhenToldTo) {
  EXPECT_EQ(Run("x.hlt", "H\r\nTARNEX:NORESPONSE\r\n"), kExitDone);
  EXPECT_TRUE(ResponseFiles().empty());
}

TEST_F(TarnexChildTest, LockedHandsTheAnswerToTheHeldWriter) {
  // With two dots in the name, only the last extension is replaced, giving x.y.rest.
  ASSERT_EQ(Run("x.y.hlt", "H\r\nB\r\nTARNEX:LOCKED=900\r\n"), kExitDone);
  ASSERT_EQ(held_.size(), 1u);
  EXPECT_EQ(held_[0].path, dir_ / "response/x.y.rest");
  EXPECT_EQ(held_[0].bytes, "OK\r\nB\r\nTARNEX:LOCKED=900\r\n");
  EXPECT_EQ(held_[0].holdMs, 900);
  EXPECT_TRUE(ResponseFiles().empty()) << "no second, ordinary write";
}

TEST_F(TarnexChildTest, StoreDirectoryIsNamedAfterTheOwnProcessId) {
  ASSERT_EQ(Run("x.hlt", "H\r\nTARNEX:STORE\r\n"), kExitDone);
  EXPECT_EQ(dir_.Read("bin/PsiStores/4711/session.dat"), "x.hlt");
  // A second child beside the same program finds the store root in place.
  host_.ownPid = 4712;
  ASSERT_EQ(Run("y.hlt", "H\r\nTARNEX:STORE\r\n"), kExitDone);
  EXPECT_TRUE(dir_.Exists("bin/PsiStores/4712/session.dat"));
}

TEST_F(TarnexChildTest, FailuresEndWithoutAnswer) {
  // A single argument gives kExitUsage and a missing request gives kExitCannotRead; neither writes
  // anything to response/.
  EXPECT_EQ(RunChild(host_, {dir_ / "link/x.hlt"}), kExitUsage);
  EXPECT_EQ(RunChild(host_, {dir_ / "link/missing.hlt", dir_ / "response/", "/k"}),
            kExitCannotRead);
  EXPECT_TRUE(ResponseFiles().empty());

  // A raw response of that name already exists: it is never replaced.
  dir_.Write("response/x.rest", "earlier");
  EXPECT_EQ(Run("x.hlt", "H\r\nB\r\n"), kExitCannotAnswer);
  EXPECT_EQ(dir_.Read("response/x.rest"), "earlier");
  EXPECT_EQ(ResponseFiles(), std::vector<std::string>{"x.rest"});
}

// The built program, copied beside a "service" and started by the process backend.
class TarnexProgramTest : public ::testing::Test {
 protected:
  TarnexProgramTest() {
    dir_.MakeDir("svc");
    dir_.MakeDir("link dir");
    dir_.MakeDir("response dir");
    // Under another name: a service started by a test running alongside ends every
    // tarnex.exe on the machine.
    fs::copy_file(KORVEL_TARNEX_PROGRAM, dir_ / "svc/tarnex-under-test.exe");
  }
  // Kills every process this test started, ignoring failures for ones that already ended, then
  // releases each one.
  ~TarnexProgramTest() override {
    for (const platform::ProcessId pid : started_) {
      platform::IgnoreFailure(processes_.Kill(pid));
      processes_.Release(pid);
    }
  }

  platform::ProcessId Start(const std::string& name, const std::string& content) {
    dir_.Write("link dir/" + name, content);
    const platform::Result<platform::ProcessId> pid =
        processes_.Launch(dir_ / "svc/tarnex-under-test.exe",
                          {dir_ / ("link dir/" + name), dir_ / "response dir/", "/k"});
    EXPECT_TRUE(pid.ok());
    if (pid.ok()) started_.push_back(pid.value());
    // 0 stands for a failed launch; the EXPECT above has already marked the test failed.
    return pid.value_or(0);
  }

  bool Ends(platform::ProcessId pid) {
    // Uses WaitUntil's default limit of 20 seconds.
    return WaitUntil([&] { return !processes_.IsRunning(pid); });
  }

  testing::TempDir dir_;
  platform::ProcessControl& processes_ = platform::NativePlatform().processes;
  platform::FileSystem& files_ = platform::NativePlatform().files;
  std::vector<platform::ProcessId> started_;
};

TEST_F(TarnexProgramTest, AnswersWithTheInheritedEnvironmentAndKeepsItsStore) {
  platform::ProcessEnvironment& environment = platform::NativePlatform().environment;
  // The variable is set before Launch and cleared right after it, so the answer shows the value
  // the child got at its start. The name, with a quote, an ampersand and a percent sign, checks
  // that arguments pass through unchanged.
  ASSERT_TRUE(environment.Set("KORVEL_TARNEX_TEST", "from the service").ok());
  const platform::ProcessId pid =
      Start("claim 'one' & 50%.hlt", "H\r\nTARNEX:ENV=KORVEL_TARNEX_TEST\r\nTARNEX:STORE\r\n");
  ASSERT_TRUE(environment.Set("KORVEL_TARNEX_TEST", "").ok());
  ASSERT_TRUE(Ends(pid));
  EXPECT_EQ(dir_.Read("response dir/claim 'one' & 50%.rest"), "OK\r\nfrom the service\r\n");
  EXPECT_EQ(dir_.Read("svc/PsiStores/" + std::to_string(pid) + "/session.dat"),
            "claim 'one' & 50%.hlt");
}

TEST_F(TarnexProgramTest, ALockedAnswerCannotBeTakenUntilItIsComplete) {
  const platform::ProcessId pid = Start("x.hlt", "H\r\nBODY LINE\r\nTARNEX:LOCKED=1500\r\n");
  const std::string raw = dir_ / "response dir/x.rest";
  // Once the answer file appears, the checks below run while the child still holds it for the 1500
  // ms of LOCKED.
  ASSERT_TRUE(WaitUntil([&] { return files_.FileExists(raw); }));
  // Held by the child: neither staged nor read while it is being written.
  EXPECT_TRUE(files_.Rename(raw, raw + "1").failed());
  EXPECT_EQ(files_.ReadWholeFile(raw, 1 << 20).error().kind,
            platform::OsErrorKind::SharingViolation);
  ASSERT_TRUE(Ends(pid));
  // After the child has ended, the same rename succeeds and the answer is complete.
  ASSERT_TRUE(files_.Rename(raw, raw + "1").ok());
  EXPECT_EQ(dir_.Read("response dir/x.rest1"), "OK\r\nBODY LINE\r\nTARNEX:LOCKED=1500\r\n");
}

}  // namespace
}  // namespace korvel::tarnex
