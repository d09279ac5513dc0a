#pragma once
// A message the runner did not accept comes back into the composer: announced once by a toast,
// put into the composer only while the shown chat is the draft's and the composer is empty,
// and cleared from the chat repository only after the state update that restored it won, so a
// draft is never both restored and lost, nor restored twice. A draft that cannot go in yet
// stays in the repository and is offered again when the composer empties.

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

  // Restores the display state's returned draft into the composer when it can.
  void restoreReturnedDraft(const chat::ChatDisplayState& display);

 private:
  std::shared_ptr<chat::IChatRepo> chatRepo_;
  platform::MutableStateStream<ChatUiState> state_;
  model::ToastManager& toasts_;
  std::mutex mutex_;
  // The draft last announced; absent once the repository holds none.
  std::optional<std::string> lastRestored_;
};

}  // namespace vorla::sharedviewmodel
