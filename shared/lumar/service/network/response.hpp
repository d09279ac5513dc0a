#pragma once
// A value on its way in from somewhere: still loading, from a cache, from the network, or
// failed with an error text. Any combination of the fields can be built directly; the
// factories give the usual ones.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/core/errors.hpp"
#include "platform/core/result.hpp"
#include "platform/core/values.hpp"

namespace lumar {

enum class ResponseStatus { LOADING, CACHED, NETWORK, ERROR };
BOOST_DESCRIBE_ENUM(ResponseStatus, LOADING, CACHED, NETWORK, ERROR)

template <class T>
struct Response {
  using Status = ResponseStatus;

  Status status = Status::LOADING;
  std::optional<T> data;
  std::optional<std::string> error;

  bool operator==(const Response&) const = default;

  static Response loading() { return {Status::LOADING, std::nullopt, std::nullopt}; }
  static Response cached(std::optional<T> data) { return {Status::CACHED, std::move(data), std::nullopt}; }
  static Response network(std::optional<T> data) { return {Status::NETWORK, std::move(data), std::nullopt}; }
  static Response success(std::optional<T> data, bool fromCache) {
    return fromCache ? cached(std::move(data)) : network(std::move(data));
  }
  // The factory of failed responses; named apart from the field `error`, which C++ cannot
  // share a name with a member function.
  static Response ofError(std::string message) { return {Status::ERROR, std::nullopt, std::move(message)}; }

  // Success means the value's origin is known, not that a value is present.
  bool isSuccess() const { return status == Status::CACHED || status == Status::NETWORK; }
  bool isError() const { return status == Status::ERROR; }
  bool isLoading() const { return status == Status::LOADING; }

  // A success whose value is absent, or whose transformed value is absent, becomes an ERROR
  // with the text `onNull(data)`. LOADING and ERROR keep their status and error text.
  // `transform`: const T& -> std::optional<R>; `onNull`: const std::optional<T>& -> text.
  template <class Transform, class OnNull,
            class R = typename std::invoke_result_t<Transform, const T&>::value_type>
  Response<R> mapData(Transform&& transform, OnNull&& onNull) const {
    if (!isSuccess()) return {status, std::nullopt, error};
    if (data) {
      std::optional<R> mapped = std::forward<Transform>(transform)(*data);
      if (mapped) return {status, std::move(mapped), std::nullopt};
    }
    return {Status::ERROR, std::nullopt, std::string(std::forward<OnNull>(onNull)(data))};
  }

  // Like mapData, but an absent value stays a success without data.
  template <class Transform, class R = typename std::invoke_result_t<Transform, const T&>::value_type>
  Response<R> mapDataOrNull(Transform&& transform) const {
    if (!isSuccess()) return {status, std::nullopt, error};
    std::optional<R> mapped;
    if (data) mapped = std::forward<Transform>(transform)(*data);
    return {status, std::move(mapped), std::nullopt};
  }

  platform::Result<T> toResult() const {
    if (isSuccess() && data) return platform::Result<T>::success(*data);
    if (status == Status::ERROR) {
      return platform::Result<T>::failure(std::make_exception_ptr(platform::Error(error.value_or("Unknown error"))));
    }
    return platform::Result<T>::failure(std::make_exception_ptr(platform::Error(std::string("No data available"))));
  }

  BOOST_DESCRIBE_CLASS(Response, (), (status, data, error), (), ())
};

}  // namespace lumar
