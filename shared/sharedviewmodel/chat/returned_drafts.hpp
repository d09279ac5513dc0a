#pragma once
// A message the host handed back unsent returns to the composer: the user is told once, and
// the text goes back into the composer of its conversation as soon as the composer is empty.
// The repository forgets the draft only after it is back in the composer.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/async/state_stream.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::sharedviewmodel {

class ReturnedDrafts {
 public:
  ReturnedDrafts(std::shared_ptr<chat::IChatRepo> chatRepo, platform::MutableStateStream<ChatUiState> state,
                 model::ToastManager& toasts);

  void restoreReturnedDraft(const chat::ChatDisplayState& display);

 private:
  std::shared_ptr<chat::IChatRepo> chatRepo_;
  platform::MutableStateStream<ChatUiState> state_;
  model::ToastManager& toasts_;
  std::mutex mutex_;
  std::optional<std::string> lastRestored_;
};

}  // namespace vorla::sharedviewmodel
