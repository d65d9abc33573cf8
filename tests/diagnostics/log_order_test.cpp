/*
 * Checks the two helpers that order log files: TimeKey turns a file's opening text into a key, and
 * OrderNewestFirst sorts key and path pairs into a list of paths. A stamp such as "2024-03-05
 * 14:07:09,123" becomes a 17-digit key, so string comparison of keys follows time.
 */
#include "diagnostics/log_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::diagnostics {
namespace {

TEST(TimeKeyTest, TakesTheDigitsOfTheOpeningTimeStamp) {
  struct Case {
    std::string content;
    std::string key;
  };
  // Positions 4, 7, 10, 13, 16 and 19 of the first 23 characters are dropped; in a full stamp
  // these hold the two dashes, the blank, the two colons and the comma.
  const std::vector<Case> cases = {
      {"2024-03-05 14:07:09,123 INFO started\r\n", "20240305140709123"},
      {"2024-03-05 14:07:09,123", "20240305140709123"},
      // Shorter contents give the characters that exist.
      {"2024-03-05 14:07:09,1", "202403051407091"},
      {"2024-0", "20240"},
      {"2024", "2024"},
      {"", ""},
      // Whatever the first 23 characters hold, separators' positions are left out.
      {"abcdefghijklmnopqrstuvwxyz", "abcdfgijlmoprsuvw"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeKey(c.content), c.key) << c.content;
}

TEST(OrderNewestFirstTest, OrdersByTimeKeyThenPathDescending) {
  struct Case {
    const char* what;
    std::vector<KeyedLogFile> files;
    std::vector<std::string> expected;
  };
  // Keys compare first; on a tie the paths compare without regard to letter case and in descending
  // order, so "client.log.1" ranks above "client.log".
  const std::vector<Case> cases = {
      {"greatest key first",
       {{"20231231235959999", "/logs/client.log.1"},
        {"20240101000000001", "/logs/client.log"},
        {"20240101000000000", "/logs/client.log.2"}},
       {"/logs/client.log", "/logs/client.log.2", "/logs/client.log.1"}},
      {"equal keys by path, descending",
       {{"20240101000000000", "/logs/a.log"},
        {"20240101000000000", "/logs/c.log"},
        {"20240101000000000", "/logs/b.log"}},
       {"/logs/c.log", "/logs/b.log", "/logs/a.log"}},
      {"letter case does not count",
       {{"20240101000000000", "/logs/client.log"}, {"20240101000000000", "/logs/CLIENT.LOG.1"}},
       {"/logs/CLIENT.LOG.1", "/logs/client.log"}},
      {"a key holding = keeps its path whole",
       {{"2023", "/logs/b"}, {"2024=0", "/logs/a"}},
       {"/logs/a", "/logs/b"}},
      {"nothing listed", {}, {}},
  };
  // An empty input gives an empty list.
  for (const Case& c : cases) EXPECT_EQ(OrderNewestFirst(c.files), c.expected) << c.what;
}

}  // namespace
}  // namespace korvel::diagnostics
