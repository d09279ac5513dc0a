#pragma once
// The outcome of an operation kept as data: either its value or the failure it raised.
// Used where a design hands a failure back as a value instead of throwing it.

#include <exception>
#include <optional>
#include <utility>
#include <variant>

#include "platform/core/errors.hpp"

namespace platform {

template <class T>
class Result {
 public:
  static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
  // `error` must not be null.
  static Result failure(std::exception_ptr error) {
    if (!error) throw IllegalArgumentError("A failed result needs an error.");
    return Result(std::in_place_index<1>, std::move(error));
  }

  bool isSuccess() const noexcept { return state_.index() == 0; }
  bool isFailure() const noexcept { return state_.index() == 1; }

  // The value; rethrows the failure.
  const T& getOrThrow() const& {
    if (isFailure()) std::rethrow_exception(std::get<1>(state_));
    return std::get<0>(state_);
  }
  T getOrThrow() && {
    if (isFailure()) std::rethrow_exception(std::get<1>(state_));
    return std::move(std::get<0>(state_));
  }
  std::optional<T> getOrNull() const {
    if (isFailure()) return std::nullopt;
    return std::get<0>(state_);
  }
  // The failure, or null for a success.
  std::exception_ptr exceptionOrNull() const noexcept {
    return isFailure() ? std::get<1>(state_) : nullptr;
  }

 private:
  template <std::size_t I, class V>
  Result(std::in_place_index_t<I> tag, V&& v) : state_(tag, std::forward<V>(v)) {}

  std::variant<T, std::exception_ptr> state_;
};

}  // namespace platform
