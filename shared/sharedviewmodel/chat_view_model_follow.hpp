#pragma once
// How the chat view model follows a source: followLogged under "ChatSharedViewModel".

#include <utility>

#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/follow_logged.hpp"

namespace vorla::sharedviewmodel {

template <class T, class F>
void ChatSharedViewModel::follow(const char* name, platform::Flow<T> flow, F handler) {
  followLogged(scope_, "ChatSharedViewModel", name, std::move(flow), std::move(handler));
}

}  // namespace vorla::sharedviewmodel
