#pragma once

#include <stdexcept>
#include <string>

namespace korvel {

// A failure that the service reports by its message text (error file, response, event log).
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, int systemCode = 0)
      : std::runtime_error(message), systemCode_(systemCode) {}
  // The system's error number behind the failure, for the event log; 0 when there is none.
  int systemCode() const { return systemCode_; }

 private:
  int systemCode_ = 0;
};

// Inside a catch block: the message of the failure being handled, whatever its type, so that
// every kind of failure is reported the same way.
std::string CurrentFailureMessage();
// Inside a catch block: the system's error number of the failure being handled, 0 if none.
int CurrentFailureCode();

}  // namespace korvel
