#pragma once
// A value or the reason there is none. Archive calls never throw: every failure comes back as a
// message the operator can read ("archive /data/a.sqlite: database is locked").

#include <string>
#include <utility>
#include <variant>

namespace quillon::archive {

struct Failure {
  std::string message;
};

template <typename T> class Result {
public:
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }

  // Only when !ok().
  const std::string& error() const { return std::get<1>(state_).message; }

private:
  std::variant<T, Failure> state_;
};

// For calls that return nothing but may fail.
struct Done {};

} // namespace quillon::archive
