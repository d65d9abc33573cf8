#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/os_error.h"

namespace korvel::platform {

// How every platform call reports failure. A call that can fail returns Result<T> (a value
// or the OsError that prevented it) or Status (nothing, or the OsError). Both are
// [[nodiscard]]: the caller either handles the failure or says in one visible way that it
// does not care, with IgnoreFailure(). Platform calls never throw; a failure becomes an
// exception only where the relay turns it into a response text or the error file.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(OsError error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return state_.index() == 0; }
  bool failed() const { return !ok(); }

  // Only on success.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  // By value, so that `for (auto& x : Call().value())` never refers into a dead temporary.
  T value() && { return std::get<0>(std::move(state_)); }
  T value_or(T fallback) const { return ok() ? std::get<0>(state_) : std::move(fallback); }

  // Only on failure.
  const OsError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, OsError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(OsError error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return !error_.has_value(); }
  bool failed() const { return error_.has_value(); }
  const OsError& error() const { return *error_; }

 private:
  std::optional<OsError> error_;
};

using Status = Result<void>;

inline Status Ok() { return {}; }

// The one way to go on deliberately after a platform call failed: the failure is of no
// consequence there (a best-effort deletion, a clean-up on the way out).
template <class T>
void IgnoreFailure(Result<T>&& result) {
  (void)result;
}

}  // namespace korvel::platform
