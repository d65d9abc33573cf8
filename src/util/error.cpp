#include "util/error.h"

#include <exception>

namespace korvel {

std::string CurrentFailureMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown failure";
  }
}

}  // namespace korvel
