#pragma once
// How the chat view model follows a source: one task in its scope per follower, each value
// handled in turn. A value whose handling fails is logged by the failure's type name and the
// next value is handled; cancellation ends the follower.

#include <exception>
#include <string>
#include <utility>

#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

namespace vorla::sharedviewmodel {

template <class T, class F>
void ChatSharedViewModel::follow(const char* name, platform::Flow<T> flow, F handler) {
  scope_.launch([name, flow = std::move(flow), handler = std::move(handler)] {
    flow.collect([&](const T& value) {
      try {
        handler(value);
      } catch (...) {
        platform::rethrowIfCancelled();
        lumar::logWarning("ChatSharedViewModel",
                          std::string(name) + " skipped a value: " + platform::shortTypeName(std::current_exception()));
      }
    });
  });
}

}  // namespace vorla::sharedviewmodel
