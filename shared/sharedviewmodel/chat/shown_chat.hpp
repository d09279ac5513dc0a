#pragma once
// What the chat shows, shared by reference among the chat view model and its components: the
// one screen state, the conversation whose history is fully displayed, and the shown
// generation that work started for an earlier conversation compares to tell it is stale.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/async/state_stream.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::sharedviewmodel {

struct ShownChat {
  platform::MutableStateStream<ChatUiState> state{ChatUiState{}};
  // Absent while a new chat is shown.
  platform::MutableStateStream<std::optional<std::string>> displayedConversationId{std::nullopt};
  // Incremented whenever the shown conversation changes.
  std::atomic<std::int32_t> epoch{0};
  // Sends and retries that raised isResponding and have not yet been handed to the repository:
  // until then the repository cannot tell that a reply is coming.
  std::atomic<std::int32_t> repliesAsked{0};
};

// Counts one reply asked for from construction until done() (or the end of its scope).
class AskedReply {
 public:
  explicit AskedReply(ShownChat& chat) : chat_(chat) { chat_.repliesAsked.fetch_add(1); }
  ~AskedReply() { done(); }
  AskedReply(const AskedReply&) = delete;
  AskedReply& operator=(const AskedReply&) = delete;
  // The repository has the request now (or it failed).
  void done() {
    if (std::exchange(counted_, false)) chat_.repliesAsked.fetch_sub(1);
  }

 private:
  ShownChat& chat_;
  bool counted_ = true;
};

}  // namespace vorla::sharedviewmodel
