#pragma once

#include <string>

namespace korvel::bench {

// Requests per second through the protocol's file operations alone, one request after the
// other in this process: the client's drop and marker, intake, taking, reading the request,
// the raw answer, staging, publication with its marker, and the client's read and clean-up.
// With spawnProgram, each request also starts that program and waits for it to end, as the
// relay starts one child per valid request.
double FloorRate(const std::string& workDir, int requests, const std::string& request,
                 const std::string& spawnProgram = "");

}  // namespace korvel::bench
