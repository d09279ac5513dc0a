/*
 * Decides whether a focus or an edit should prepare the runner, picks the conversation id to
 * prepare, and launches the call without waiting for it. The last key and time throttle edits,
 * while a lock guards the draft id.
 */
#include "shared/sharedviewmodel/chat/turn_warmup.hpp"

#include <utility>

#include "platform/core/errors.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::sharedviewmodel {

bool isTelemetryName(std::string_view name) {
  // Checked by size first, so front() below has a character to read; 48 characters pass and 49 do
  // not.
  if (name.empty() || name.size() > 48) return false;
  if (name.front() < 'a' || name.front() > 'z') return false;
  for (char c : name.substr(1)) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!allowed) return false;
  }
  return true;
}

TurnWarmup::TurnWarmup(std::shared_ptr<chat::IChatRepo> chatRepo, platform::Scope scope,
                       std::function<std::int64_t()> nowMillis, platform::MutableStateStream<ChatUiState> state)
    : chatRepo_(std::move(chatRepo)),
      scope_(std::move(scope)),
      nowMillis_(std::move(nowMillis)),
      state_(std::move(state)),
      draftConversationId_(model::randomUuid(model::defaultRandomSource())) {}

void TurnWarmup::prepareTurn(bool focused) {
  auto state = state_.value();
  if (!chatRepo_->preparesTurns()) return;
  if (state.rest().isResponding || state.rest().isLoadingInitialHistory || state.rest().historyLoadFailed) return;
  auto key =
      (!state.rest().isNewChat && state.rest().conversationId) ? *state.rest().conversationId : draftConversationId();
  auto now = nowMillis_();
  // After a warm-up at 0 ms, an edit in the same chat at 19999 is skipped and one at 20000 goes
  // through. Another chat's key passes at once.
  if (!focused && lastWarmup_ && lastWarmup_->key == key && now - lastWarmup_->atMillis < TYPING_WINDOW_MILLIS) return;
  // Recorded before the task runs, so a warm-up that fails still uses up the window; a skipped
  // edit does not extend it.
  lastWarmup_ = Warmup{key, now};
  scope_.launch([repo = chatRepo_, key = std::move(key)] {
    try {
      repo->prepare(key);
    } catch (...) {
      // A warm-up that failed only costs the next reply its head start.
      platform::rethrowIfCancelled();
    }
  });
}

std::string TurnWarmup::draftConversationId() const {
  std::lock_guard lock(mutex_);
  return draftConversationId_;
}

void TurnWarmup::setDraftConversationId(std::string id) {
  std::lock_guard lock(mutex_);
  draftConversationId_ = std::move(id);
}

}  // namespace vorla::sharedviewmodel
