#include "service/failure_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service_fakes.h"

namespace korvel::service {
namespace {

using ::testing::ElementsAre;
using Entry = testing::FakeEventLog::Entry;

// Each step: a failure's message, or "" for a completed pass, or "|" for the worker's stop.
std::vector<Entry> Entries(std::initializer_list<std::string> steps) {
  testing::FakeEventLog events;
  FailureLog log([&](const platform::EventEntry& entry) { (void)events.Write(entry); });
  for (const std::string& step : steps) {
    if (step == "|") {
      log.Close();
    } else if (step.empty()) {
      log.Cleared();
    } else {
      log.Failed(step, 0);
    }
  }
  return events.entries;
}

Entry Error(const std::string& text) { return {"error", "KorvelHOLService", text}; }
Entry Info(const std::string& text) { return {"information", "KorvelHOLService", text}; }

TEST(FailureLogTest, ARepeatedFailureIsWrittenOnceAndCountedWhenItChangesOrClears) {
  EXPECT_THAT(Entries({"", ""}), ElementsAre());
  EXPECT_THAT(Entries({"A", "A", "A", ""}),
              ElementsAre(Error("A"), Info(ClearedFailureText(3, "A"))));
  EXPECT_THAT(Entries({"A", ""}), ElementsAre(Error("A"), Info(ClearedFailureText(1, "A"))));
  // A change after repeats counts them; a change after one failure needs no count.
  EXPECT_THAT(Entries({"A", "A", "B", "C", "C", ""}),
              ElementsAre(Error("A"), Info(RepeatedFailureText(2, "A")), Error("B"), Error("C"),
                          Info(ClearedFailureText(2, "C"))));
  // The same failure after a completed pass is a new run.
  EXPECT_THAT(Entries({"A", "", "A"}),
              ElementsAre(Error("A"), Info(ClearedFailureText(1, "A")), Error("A")));
  EXPECT_THAT(Entries({"A", "A", "|"}), ElementsAre(Error("A"), Info(RepeatedFailureText(2, "A"))));
  EXPECT_THAT(Entries({"A", "|"}), ElementsAre(Error("A")));
}

TEST(FailureLogTest, TheFirstEntryCarriesTheSystemsErrorNumber) {
  testing::FakeEventLog events;
  FailureLog log([&](const platform::EventEntry& entry) { (void)events.Write(entry); });
  log.Failed("Cannot open file \"/l/x.hlf\". No such file or directory", 2);
  log.Failed("Cannot open file \"/l/x.hlf\". No such file or directory", 2);
  ASSERT_EQ(events.fields.size(), 1u);
  EXPECT_EQ(events.fields[0].errorCode, 2);
}

}  // namespace
}  // namespace korvel::service
