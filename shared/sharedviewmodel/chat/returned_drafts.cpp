#include "shared/sharedviewmodel/chat/returned_drafts.hpp"

#include <utility>

namespace vorla::sharedviewmodel {

ReturnedDrafts::ReturnedDrafts(std::shared_ptr<chat::IChatRepo> chatRepo,
                               platform::MutableStateStream<ChatUiState> state, model::ToastManager& toasts)
    : chatRepo_(std::move(chatRepo)), state_(std::move(state)), toasts_(toasts) {}

void ReturnedDrafts::restoreReturnedDraft(const chat::ChatDisplayState&) {}

}  // namespace vorla::sharedviewmodel
