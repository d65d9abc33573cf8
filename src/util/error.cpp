/*
 * Rethrows the exception being handled and catches it again by type to get its message or system
 * code.
 */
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

int CurrentFailureCode() {
  try {
    throw;
  } catch (const Error& e) {
    return e.systemCode();
  } catch (...) {
    return 0;
  }
}

}  // namespace korvel
