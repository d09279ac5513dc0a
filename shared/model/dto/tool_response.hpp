#pragma once
// The reply envelope of the backend's edge functions: an optional result and an optional
// failure. What the envelope means (which of the two wins, the HTTP status) is decided by the
// edge-function call, not here.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <type_traits>

#include "shared/model/codec/record_codec.hpp"

namespace vorla::model::dto {

struct ToolError {
  std::string code;
  std::string message;

  bool operator==(const ToolError&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolError, (), (code, message))

// One envelope per result type; all share the serial name and keys. `data` is read and
// written by the result type's codec.
template <class T>
struct ToolResponse {
  std::optional<T> data;
  std::optional<ToolError> error;

  bool operator==(const ToolResponse&) const = default;

  BOOST_DESCRIBE_CLASS(ToolResponse, (), (data, error), (), ())
};

inline auto jsonSchema(std::type_identity<ToolError>) {
  using namespace codec;
  return recordSchema<ToolError>("model.dto.ToolError",  //
                                 requiredField("code", &ToolError::code),
                                 requiredField("message", &ToolError::message));
}

template <class T>
auto jsonSchema(std::type_identity<ToolResponse<T>>) {
  using namespace codec;
  return recordSchema<ToolResponse<T>>("model.dto.ToolResponse",  //
                                       optionalField("data", &ToolResponse<T>::data),
                                       optionalField("error", &ToolResponse<T>::error));
}

}  // namespace vorla::model::dto
