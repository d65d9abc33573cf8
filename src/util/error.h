#pragma once

#include <stdexcept>
#include <string>

namespace korvel {

// A failure that the service reports by its message text (error file, response, event log).
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace korvel
