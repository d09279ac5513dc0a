#include "shared/sharedviewmodel/chat/returned_drafts.hpp"

#include <cstdint>
#include <utility>

#include "platform/text/utf16.hpp"
#include "shared/sharedviewmodel/chat/reply_recovery.hpp"

namespace vorla::sharedviewmodel {

ReturnedDrafts::ReturnedDrafts(std::shared_ptr<chat::IChatRepo> chatRepo,
                               platform::MutableStateStream<ChatUiState> state, model::ToastManager& toasts)
    : chatRepo_(std::move(chatRepo)), state_(std::move(state)), toasts_(toasts) {}

void ReturnedDrafts::restoreReturnedDraft(const chat::ChatDisplayState& display) {
  if (!display.returnedDraft) {
    std::lock_guard lock(mutex_);
    lastRestored_.reset();
    return;
  }
  const std::string& draft = *display.returnedDraft;
  if (state_.value().rest().conversationId != display.conversationId) return;
  bool announce = false;
  {
    std::lock_guard lock(mutex_);
    if (lastRestored_ != draft) {
      lastRestored_ = draft;
      announce = true;
    }
  }
  // The message was not sent (it is back in the composer): the failure icon, as the text says.
  if (announce) toasts_.showToast(ReplyRecovery::NOT_SENT, "alert_circle");
  const auto cursor = static_cast<std::int32_t>(platform::utf16Length(draft));
  // Set by the run of the update that was committed: update() stores the last run's result.
  bool restored = false;
  state_.update([&](ChatUiState s) {
    restored = false;
    if (s.rest().conversationId != display.conversationId || !s.isComposerIdle()) return s;
    s.inputText = draft;
    s.inputCursor = cursor;
    // Given back into the empty composer: keys the field reports on the text it showed before
    // (empty) are the person's own typing, which goes on after the draft, never into it.
    s.editRest().givenBack = GivenBackText{"", draft};
    restored = true;
    return s;
  });
  if (restored) chatRepo_->clearReturnedDraft(draft);
}

}  // namespace vorla::sharedviewmodel
