#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace korvel::util {

// "YYYY-MM-DD hh:mm:ss UTC".
std::string UtcTimeText(std::chrono::system_clock::time_point time);

// A length of time for people: "850 ms", "42 s", "12 min 5 s", "3 h 20 min", "2 d 4 h".
std::string DurationText(std::chrono::milliseconds length);

}  // namespace korvel::util
