/*
 * Checks the service's one-line status. StatusText turns collected facts into one sentence with
 * singular or plural counts, an optional oldest-child age, and the last error with its line breaks
 * flattened. ChildFacts derives the pair count, the running children and the oldest age from a
 * relay pass report.
 */
#include "service/service_status.h"

#include <gtest/gtest.h>

namespace korvel::service {
namespace {

using std::chrono::milliseconds;

TEST(ServiceStatusTest, OneLineWithPairsChildrenQueueAndTheLastError) {
  StatusFacts facts;
  facts.pairs = 1;
  EXPECT_EQ(StatusText(facts),
            "1 directory pair, 0 children running, 0 requests queued; no error since the start");
  facts.pairs = 2;
  facts.childrenRunning = 1;
  // 12 500 ms is expected below as "12 s", so the age is shown in whole seconds with the fraction
  // dropped.
  facts.oldestChildAge = milliseconds(12'500);
  facts.queued = 3;
  // The CR LF here is expected as two spaces, which keeps the status on a single line.
  facts.lastError = "Cannot create file \"/r/x.rest\".\r\nNo space left";
  facts.lastErrorTime = "2026-12-15 20:01:02 UTC";
  EXPECT_EQ(StatusText(facts),
            "2 directory pairs, 1 child running (oldest 12 s), 3 requests queued; last error "
            "2026-12-15 20:01:02 UTC: Cannot create file \"/r/x.rest\".  No space left");
}

TEST(ServiceStatusTest, ChildrenAndTheOldestAgeComeFromTheTableAcrossTheTickWrap) {
  const std::vector<relay::DirectoryPair> pairs(2);
  relay::RunningTable table(3);
  table[0].started = true;
  table[0].runningTick = 0xFFFFFF00u;  // launched before the tick count wrapped
  table[1].started = true;
  table[1].runningTick = 0x100u;
  table[2].started = false;  // could not be started: no child runs for it
  const StatusFacts facts = ChildFacts(relay::PassReport{pairs, table, 0x200u, nullptr, 0});
  EXPECT_EQ(facts.pairs, 2u);
  EXPECT_EQ(facts.childrenRunning, 2u);
  ASSERT_TRUE(facts.oldestChildAge.has_value());
  // Ages are unsigned tick differences. 0x200 - 0xFFFFFF00 wraps to 0x300, which is older than
  // 0x200 - 0x100 = 0x100, so table[0] gives the oldest age.
  EXPECT_EQ(*facts.oldestChildAge, milliseconds(0x300));
  EXPECT_FALSE(ChildFacts(relay::PassReport{pairs, {}, 5, nullptr, 0}).oldestChildAge);
}

}  // namespace
}  // namespace korvel::service
