/*
 * Formats times as text. A point in time becomes a UTC calendar stamp built with C++20 calendar
 * types. A length of time keeps only its two largest units.
 */
#include "util/time_text.h"

#include <cstdio>

namespace korvel::util {

std::string UtcTimeText(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto day = floor<days>(time);
  const year_month_day date{day};
  // The time since midnight is floored to whole seconds, so fractions are dropped rather than
  // rounded.
  const hh_mm_ss clock{floor<seconds>(time - day)};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld UTC",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long>(clock.hours().count()),
                static_cast<long>(clock.minutes().count()),
                static_cast<long>(clock.seconds().count()));
  return text;
}

std::string DurationText(std::chrono::milliseconds length) {
  // Negative lengths count as zero; 3725000 ms is 3725 s, which gives "1 h 2 min", with the
  // seconds dropped.
  const std::int64_t ms = length.count() < 0 ? 0 : length.count();
  if (ms < 1000) return std::to_string(ms) + " ms";
  const std::int64_t s = ms / 1000;
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  if (s < 86400) return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
  return std::to_string(s / 86400) + " d " + std::to_string(s % 86400 / 3600) + " h";
}

}  // namespace korvel::util
