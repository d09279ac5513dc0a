#pragma once
// How a shared view model follows a source: one task in its scope per follower, each value
// handled in turn. A value whose handling fails is logged under `tag` with the follower's name
// and the failure's type name, and the next value is handled; cancellation ends the follower.

#include <exception>
#include <string>
#include <utility>

#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"

namespace vorla::sharedviewmodel {

template <class T, class F>
void followLogged(const platform::Scope& scope, const char* tag, const char* name, platform::Flow<T> flow, F handler) {
  scope.launch([tag, name, flow = std::move(flow), handler = std::move(handler)] {
    flow.collect([&](const T& value) {
      try {
        handler(value);
      } catch (...) {
        platform::rethrowIfCancelled();
        lumar::logWarning(tag,
                          std::string(name) + " skipped a value: " + platform::shortTypeName(std::current_exception()));
      }
    });
  });
}

}  // namespace vorla::sharedviewmodel
