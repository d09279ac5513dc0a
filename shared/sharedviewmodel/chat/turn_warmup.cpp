#include "shared/sharedviewmodel/chat/turn_warmup.hpp"

#include <utility>

#include "shared/model/uuid.hpp"

namespace vorla::sharedviewmodel {

bool isTelemetryName(std::string_view name) {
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

void TurnWarmup::prepareTurn(bool /*force*/) {}

std::string TurnWarmup::draftConversationId() const {
  std::lock_guard lock(mutex_);
  return draftConversationId_;
}

void TurnWarmup::setDraftConversationId(std::string id) {
  std::lock_guard lock(mutex_);
  draftConversationId_ = std::move(id);
}

}  // namespace vorla::sharedviewmodel
