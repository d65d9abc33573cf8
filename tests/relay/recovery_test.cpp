#include "relay/recovery.h"

#include "relay/completion.h"
#include "relay/dispatch.h"
#include "relay/intake.h"
#include "relay_fixture.h"

namespace korvel::relay {
namespace {

using testing::Fault;
using testing::FsCall;

class RecoveryTest : public RelayTest {};

constexpr std::string_view kInternalError = "ERROR\r\nInternal Error\r\n";

TEST_F(RecoveryTest, AtStartEveryTakenRequestGetsExactlyOneAnswerReadFromTheDirectories) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, content
    std::string answer;                                      // the published response
  };
  const std::vector<Case> cases = {
      {"raw", {{"response/raw.rest", "OK\r\nthe child's own"}}, "OK\r\nthe child's own"},
      {"staged", {{"response/staged.rest1", "OK\r\nstaged"}}, "OK\r\nstaged"},
      {"marker owed", {{"response/marker owed.resp", "OK\r\npublished"}}, "OK\r\npublished"},
      // Killed after the marker, before the taken request went: it has its answer already
      // (an earlier answer of the name went before the take) and gets no second one.
      {"done",
       {{"response/done.resp", "OK\r\nits own"}, {"response/control/done.resp", ""}},
       "OK\r\nits own"},
      // Killed while the service wrote its own answer: the draft is never published.
      {"draft", {{"response/draft.rest0", ""}}, std::string(kInternalError)},
      {"nothing", {}, std::string(kInternalError)},
  };
  dir_.MakeDir("response/control");
  for (const Case& c : cases) {
    dir_.Write(std::string("link/") + c.name + ".hlt", "taken");
    for (const auto& [path, content] : c.files) dir_.Write(path, content);
  }
  dir_.Write("link/queued.hlq", "waits for dispatch");
  Started();
  for (const Case& c : cases) {
    const std::string name = c.name;
    EXPECT_EQ(dir_.Read("response/" + name + ".resp"), c.answer) << name;
    EXPECT_TRUE(dir_.Exists("response/control/" + name + ".resp")) << name;
    EXPECT_FALSE(dir_.Exists("link/" + name + ".hlt")) << name;
    EXPECT_FALSE(dir_.Exists("response/" + name + ".rest")) << name;
    EXPECT_FALSE(dir_.Exists("response/" + name + ".rest1")) << name;
    EXPECT_FALSE(dir_.Exists("response/" + name + ".rest0")) << name;
  }
  EXPECT_TRUE(dir_.Exists("link/queued.hlq"));
}

TEST_F(RecoveryTest, ARawResponseStillBeingWrittenWhenItsChildEndsIsNeverPublished) {
  Started();
  dir_.Write("link/half.hlt", "taken");
  dir_.Write("response/half.rest", "OK\r\nhalf of an ans");
  {
    HeldFile writer(dir_ / "response/half.rest", kHeldByWriter);
    StageCompleteAnswers(Context());
  }  // the writer ends, as an ended child does
  AnswerTakenRequests(Context());
  EXPECT_EQ(dir_.Read("response/half.resp"), kInternalError);
  EXPECT_FALSE(dir_.Exists("link/half.hlt"));
}

TEST_F(RecoveryTest, AStopPublishesTheAnswersOfItsChildrenAndAnswersTheRest) {
  Worker& worker = Started();
  processes_.OnLaunch([&](const testing::FakeProcessControl::LaunchCall& call) {
    if (call.arguments[0].find("answers") != std::string::npos) {
      dir_.Write("response/answers.rest", "OK\r\nin time");
    }
  });
  Drop("answers", ValidRequest());
  Drop("silent", ValidRequest());
  PromoteRequests(Context(), worker.pairs()[0]);
  DispatchRequests(Context(), 0);
  ASSERT_EQ(worker.running().size(), 2u);
  worker.ShutDownWork();
  EXPECT_EQ(dir_.Read("response/answers.resp"), "OK\r\nin time");
  EXPECT_EQ(dir_.Read("response/silent.resp"), kInternalError);
  EXPECT_EQ(processes_.killed().size(), 2u);
  EXPECT_FALSE(dir_.Exists("link/answers.hlt"));
  EXPECT_FALSE(dir_.Exists("link/silent.hlt"));
}

// Every platform call on a request's road fails once, then persistently: the relay never
// raises out of a pass, reports the failure, and once the fault clears the request is
// answered exactly once, with its own child's answer.
TEST_F(RecoveryTest, AFaultOnAnyCallOfTheRoadLosesNothingOnceItClears) {
  const FsCall calls[] = {FsCall::Scan,          FsCall::ScanUpTo, FsCall::ReadWholeFile,
                          FsCall::ReadRequest,   FsCall::Seal,     FsCall::WriteWholeFile,
                          FsCall::CreateNewFile, FsCall::Rename,   FsCall::RemoveFile,
                          FsCall::MakeDirectory};
  const platform::OsErrorKind kinds[] = {
      platform::OsErrorKind::AccessDenied, platform::OsErrorKind::SharingViolation,
      platform::OsErrorKind::DiskFull, platform::OsErrorKind::IoError,
      platform::OsErrorKind::NameTooLong};
  processes_.OnLaunch([&](const testing::FakeProcessControl::LaunchCall& call) {
    const std::string taken = call.arguments[0].substr((dir_ / "link/").size());
    const std::string name = taken.substr(0, taken.size() - 4);
    dir_.Write("response/" + name + ".rest", "OK\r\n" + name);
  });
  int round = 0;
  int relayed = 0;
  for (const FsCall call : calls) {
    for (const bool persistent : {false, true}) {
      const platform::OsErrorKind kind = kinds[round % std::size(kinds)];
      const std::string name = "r" + std::to_string(round++);
      Worker& worker = Started();
      faults_.Inject(call, Fault{kind, 1, persistent, {}});
      Drop(name, ValidRequest());
      for (int pass = 0; pass < 3; ++pass) ASSERT_NO_THROW(worker.RunPass()) << NameOf(call);
      faults_.ClearFaults();
      for (int pass = 0; pass < 3; ++pass) ASSERT_NO_THROW(worker.RunPass()) << NameOf(call);
      const std::string what = std::string(NameOf(call)) + (persistent ? " persistent" : " once");
      // A request that could not be read is answered with that failure; every other one with
      // its own child's answer.
      const std::string answer = dir_.Read("response/" + name + ".resp");
      if (call == FsCall::ReadWholeFile || call == FsCall::ReadRequest || call == FsCall::Seal) {
        EXPECT_EQ(answer.rfind("ERROR\r\nCannot open file", 0), 0u) << what << answer;
      } else {
        EXPECT_EQ(answer, "OK\r\n" + name) << what;
        ++relayed;
      }
      EXPECT_TRUE(dir_.Exists("response/control/" + name + ".resp")) << what;
      EXPECT_FALSE(dir_.Exists("link/" + name + ".hlt")) << what;
      EXPECT_FALSE(dir_.Exists("link/" + name + ".hlq")) << what;
      EXPECT_TRUE(worker.running().empty()) << what;
      worker.ShutDownWork();
    }
  }
  // Each request was started exactly once.
  EXPECT_EQ(processes_.launches().size(), static_cast<std::size_t>(relayed));
}

}  // namespace
}  // namespace korvel::relay
