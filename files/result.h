#pragma once
// A value or why there is none, typed: what every core gives back instead of a flag
// with a text or an error out-parameter (C++20 has no std::expected). The fault is
// the core's own type; the programs' texts libraries put it into words. Plain C++.
#include <optional>
#include <utility>
#include <variant>

namespace rad::files {

// The fault a Result is made from: `return fail(Fault{…});`.
template <typename E>
struct Failure {
  E error;
};
template <typename E>
Failure<E> fail(E error) {
  return {std::move(error)};
}

template <typename T, typename E>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure<E> failure) : v_(std::in_place_index<1>, std::move(failure.error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; asked of a failure it throws std::bad_variant_access.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T value_or(T other) const& { return ok() ? value() : std::move(other); }

  // The fault; asked of a value it throws std::bad_variant_access.
  const E& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

// Done, or why not.
template <typename E>
class Result<void, E> {
 public:
  Result() = default;
  Result(Failure<E> failure) : error_(std::move(failure.error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const E& error() const { return error_.value(); }

 private:
  std::optional<E> error_;
};

}  // namespace rad::files
