#pragma once
// The thread bar above the chat: the conversations whose reply is running for the account,
// then those that finished while the user was away, newest first, at most three; and whether
// some other conversation needs the user's attention.
//
// The conversations the bar already showed are tracked, so a finished one stays until it is
// read; nothing of this is stored.

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::sharedviewmodel {

class ThreadSummary {
 public:
  explicit ThreadSummary(platform::MutableStateStream<ChatUiState> state);

  // Writes the bar, the attention flag and whether the listed title is coming, in one update.
  void showThreadSummary(const std::vector<model::ChatListItem>& rows);
  std::set<std::string> tracked() const;

 private:
  platform::MutableStateStream<ChatUiState> state_;
  mutable std::mutex mutex_;
  std::set<std::string> tracked_;
};

}  // namespace vorla::sharedviewmodel
