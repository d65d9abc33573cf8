/*
 * Turns the running table into decimal process-id texts, skipping rows whose child was never
 * created.
 */
#include "relay/running_table.h"

#include "util/text.h"

namespace korvel::relay {

std::vector<std::string> RunningPidTexts(const RunningTable& table) {
  std::vector<std::string> texts;
  texts.reserve(table.size());
  for (const auto& row : table) {
    if (row.started) texts.push_back(util::DecimalText(row.runningPid));
  }
  return texts;
}

}  // namespace korvel::relay
