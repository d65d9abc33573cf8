#pragma once

#include <stdexcept>
#include <string>

namespace korvel {

// A failure that the service reports by its message text (error file, response, event log).
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Inside a catch block: the message of the failure being handled, whatever its type, so that
// every kind of failure is reported the same way.
std::string CurrentFailureMessage();

}  // namespace korvel
