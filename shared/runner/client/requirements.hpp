#pragma once
// The argument checks of the command journal's two halves, with the texts callers see.

#include <optional>

#include "platform/core/errors.hpp"
#include "shared/runner/checks.hpp"

namespace vorla::runner::client_detail {

using checks::require;

template <class T>
const T& requireNotNull(const std::optional<T>& value) {
  if (!value) throw platform::IllegalArgumentError("Required value was null.");
  return *value;
}

}  // namespace vorla::runner::client_detail
