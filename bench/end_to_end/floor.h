#pragma once

#include <chrono>
#include <string>

namespace korvel::bench {

// Requests per second through the protocol's file operations alone, one request after the
// other in this process: the client's drop and marker, intake, taking, reading the request,
// the raw answer, staging, publication with its marker, and the client's read and clean-up.
// With spawnProgram, each request also starts that program and waits for it to end, as the
// relay starts one child per valid request.
double FloorRate(const std::string& workDir, int requests, const std::string& request,
                 const std::string& spawnProgram = "");

// The median time of one such request, each after an idle pause as long as idle (not
// counted): what the floor takes for a single request when nothing ran just before it, as a
// latency is measured. A start of a program after a pause costs more on some machines than
// one right after another.
double FloorMedianMs(const std::string& workDir, int requests, const std::string& request,
                     std::chrono::milliseconds idle, const std::string& spawnProgram = "");

}  // namespace korvel::bench
