#pragma once
// The test a view model's catch block makes before it shows a failure and goes on.

#include <exception>

#include "platform/core/errors.hpp"

namespace vorla::sharedviewmodel {

// Call inside a catch block: whether the exception being handled is an ordinary failure (not a
// cancellation, not out-of-memory), one the view model reports instead of passing on.
inline bool isOrdinary() { return platform::isOrdinaryFailure(std::current_exception()); }

}  // namespace vorla::sharedviewmodel
