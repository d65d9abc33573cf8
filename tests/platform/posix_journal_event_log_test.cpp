/*
 * Checks how an event entry becomes its list of journal fields. The message comes first, then the
 * syslog priority of its kind (6 for information, 4 for warning, 3 for error), then the
 * identifier. After those come only the request, link, response and error-code fields that were
 * set, in that fixed order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/posix/journal_event_log.h"

namespace korvel::platform::posix {
namespace {

using ::testing::ElementsAre;

TEST(JournalEventLogTest, AnEntryBecomesTheMessageWithItsPriorityAndTheFieldsItHas) {
  EventEntry entry = TextEntry(EventKind::Information, "KorvelHOLService", "queued /l/x.hlq");
  entry.request = "x.hlq";
  entry.linkDir = "/l/";
  entry.responseDir = "/r/";
  EXPECT_THAT(
      JournalFields(entry),
      ElementsAre("MESSAGE=queued /l/x.hlq", "PRIORITY=6", "SYSLOG_IDENTIFIER=KorvelHOLService",
                  "KORVEL_REQUEST=x.hlq", "KORVEL_LINKDIR=/l/", "KORVEL_RESPONSEDIR=/r/"));

  // A line break stays inside the message field as it is.
  EventEntry failure = TextEntry(EventKind::Error, "korvelholsvc", "Cannot open file\nsecond line");
  failure.errorCode = 13;
  EXPECT_THAT(JournalFields(failure),
              ElementsAre("MESSAGE=Cannot open file\nsecond line", "PRIORITY=3",
                          "SYSLOG_IDENTIFIER=korvelholsvc", "ERRNO=13"));

  EXPECT_THAT(JournalFields(TextEntry(EventKind::Warning, "korvelholsvc", "open")),
              ElementsAre("MESSAGE=open", "PRIORITY=4", "SYSLOG_IDENTIFIER=korvelholsvc"));
}

}  // namespace
}  // namespace korvel::platform::posix
