#pragma once
// The bar of other chats that reply for the user or wait for the user, and the attention and
// title flags beside it. A conversation enters the tracked set while it replies for the user
// and stays while it still needs the user, so a finished reply stays in the bar until it is
// read; the set lives in memory only, so after a restart only chats replying then enter it.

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
  // At most this many chats show in the bar.
  static constexpr std::size_t MAX_SHOWN = 3;

  explicit ThreadSummary(platform::MutableStateStream<ChatUiState> state);

  // Recomputes the bar, the attention flag and the shown chat's title flag from the listed
  // chats, in one update of the state.
  void showThreadSummary(const std::vector<model::ChatListItem>& rows);

  // The conversations the bar remembers.
  std::set<std::string> tracked() const;

 private:
  platform::MutableStateStream<ChatUiState> state_;
  mutable std::mutex mutex_;
  std::set<std::string> tracked_;
};

}  // namespace vorla::sharedviewmodel
