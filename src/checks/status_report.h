#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "checks/exchange_census.h"

namespace korvel::checks {

// The service's error file as holclient status shows it.
struct ErrorFileInfo {
  std::string path;
  bool exists = false;
  std::string text;     // the latest failure (the first 64 KiB)
  std::string written;  // "YYYY-MM-DD hh:mm:ss UTC"
  std::chrono::seconds age{0};
};

// Reads the error file without following a link; exists is false when there is none.
ErrorFileInfo ReadErrorFileInfo(const std::string& path);

// For people: per pair a table of states with their counts and oldest ages, then the error
// file.
std::string StatusTable(const std::vector<PairCensus>& pairs,
                        const std::optional<ErrorFileInfo>& errorFile);
// For scripts: {"pairs":[{"link":..,"response":..,"states":{"queued":{"count":n,
// "oldest_age_seconds":s|null},..}}],"error_file":{"path":..,"text":..,"written":..,
// "age_seconds":n}|null}
std::string StatusJson(const std::vector<PairCensus>& pairs,
                       const std::optional<ErrorFileInfo>& errorFile);

}  // namespace korvel::checks
