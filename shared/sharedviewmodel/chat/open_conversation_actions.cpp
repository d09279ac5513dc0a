/*
 * Settles which conversation a menu command means on the caller's thread, then launches the
 * repository call in the scope and turns its result into a toast. Deleting and closing an
 * unreadable chat share one way out, which switches to a new chat at once and closes the old one
 * in the scope. Launched work takes the id by value, because the chat on screen may have changed
 * by the time it runs. It also holds `this`, so this object must outlive it.
 */
#include "shared/sharedviewmodel/chat/open_conversation_actions.hpp"

#include <utility>

#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/lumar/log.hpp"

namespace vorla::sharedviewmodel {

namespace {

constexpr std::string_view kOpenConversationActionsTag = "OpenConversationActions";
constexpr const char* kCheck = "check_circle";

}  // namespace

OpenConversationActions::OpenConversationActions(
    std::shared_ptr<chat::IChatRepo> chatRepo, std::shared_ptr<chat::IConversationRepo> conversationRepo,
    std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlowCoordinator, platform::Scope scope,
    std::shared_ptr<ShownChat> shownChat, model::ToastManager& toasts)
    : chatRepo_(std::move(chatRepo)),
      conversationRepo_(std::move(conversationRepo)),
      chatFlowCoordinator_(std::move(chatFlowCoordinator)),
      scope_(std::move(scope)),
      shownChat_(std::move(shownChat)),
      toasts_(toasts) {}

std::optional<std::string> OpenConversationActions::chosenConversationId() const {
  // With A displayed and the flow CHATTING with B, the answer is B; a CHATTING step without an id
  // falls back to A.
  const auto flow = chatFlowCoordinator_->state().value();
  if (flow.currentStep == flowcoordinator::ChatFlowStep::CHATTING && flow.conversationId) return flow.conversationId;
  return shownChat_->displayedConversationId.value();
}

void OpenConversationActions::renameConversation(const std::string& name, std::function<void(bool stored)> done) {
  auto conversationId = chosenConversationId();
  if (!conversationId) return;
  auto trimmed = platform::trim(name);
  // A name of spaces alone ends here: nothing is stored, no toast shows and `done` is not called.
  if (trimmed.empty()) return;
  // The repository answers whether the rename was stored; a refused one keeps the old title.
  scope_.launch([this, id = *conversationId, trimmed = std::move(trimmed), done = std::move(done)] {
    tellRenamed(toasts_, conversationRepo_->renameConversation(id, trimmed), done);
  });
}

void OpenConversationActions::tellRenamed(model::ToastManager& toasts, bool stored,
                                          const std::function<void(bool stored)>& done) {
  if (stored) {
    toasts.showToast(RENAMED, kCheck);
  } else if (!done) {
    toasts.showToast(RENAME_FAILED, FAILURE_ICON);
  }
  if (done) done(stored);
}

void OpenConversationActions::deleteConversation() {
  auto conversationId = chosenConversationId();
  if (!conversationId) return;
  // The id is captured before leaving, since leaving moves the flow to a new chat and a later
  // lookup would no longer find this one.
  leaveConversation(*conversationId, [this, id = *conversationId] {
    if (!conversationRepo_->deleteConversation(id)) {
      toasts_.showToast(DELETE_FAILED, FAILURE_ICON);
      return;
    }
    toasts_.showActionToast(DELETED, "trash_2", "Undo", [this, id] { undoDelete(id); });
    // This task waits out the 8,000 ms, while an undo is launched as a task of its own. The
    // finalizing call names no conversation, so which deletes have expired is for the repository
    // to tell.
    platform::delay(UNDO_WINDOW);
    conversationRepo_->finalizeExpiredDeletes();
  });
}

void OpenConversationActions::undoDelete(const std::string& conversationId) {
  scope_.launch([this, conversationId] {
    if (conversationRepo_->undoDeleteConversation(conversationId)) toasts_.showToast(RESTORED, kCheck);
  });
}

void OpenConversationActions::leaveConversation(const std::string& conversationId, AfterLeave afterLeave) {
  chatRepo_->stopGeneration();
  // Hidden, as a new chat the user starts: what was shown is gone, and a shown new chat is an
  // empty chat card over the home (no title, no options, no messages) rather than its bar.
  chatFlowCoordinator_->startNewChat(false, std::nullopt, false);
  scope_.launch([this, conversationId, afterLeave = std::move(afterLeave)] {
    // Closing comes first, so a delete passed as `afterLeave` runs on a conversation already
    // closed.
    chatRepo_->closeConversation(conversationId);
    if (afterLeave) afterLeave();
  });
}

void OpenConversationActions::closeUnreadableFamilyChat(const std::string& conversationId) {
  // A late call, made once another chat is displayed, must not take the person out of that one.
  if (shownChat_->displayedConversationId.value() != conversationId) return;
  leaveConversation(conversationId);
}

void OpenConversationActions::regenerateTitle() {
  if (shownChat_->state.value().rest().isModelMissing) return;
  auto conversationId = chosenConversationId();
  if (!conversationId) return;
  // One regeneration at a time: only the call that turns the flag on goes ahead.
  bool started = false;
  shownChat_->state.update([&](ChatUiState s) {
    // Of two quick calls, the first reads false and starts; the second reads true and stops at the
    // check below.
    started = !s.rest().isGeneratingTitle;
    s.editRest().isGeneratingTitle = true;
    return s;
  });
  if (!started) return;
  scope_.launch([this, id = *conversationId] {
    // The destructor clears the flag on every way out, a cancellation thrown by retitleAndTell
    // included; a flag left on would refuse every later call.
    struct ClearFlag {
      ShownChat& shown;
      ~ClearFlag() {
        shown.state.update([](ChatUiState s) {
          s.editRest().isGeneratingTitle = false;
          return s;
        });
      }
    } clear{*shownChat_};
    retitleAndTell(*chatRepo_, *conversationRepo_, toasts_, id);
  });
}

void OpenConversationActions::retitleAndTell(chat::IChatRepo& chats, chat::IConversationRepo& conversations,
                                             model::ToastManager& toasts, const std::string& conversationId) {
  std::optional<std::string> title;
  try {
    title = chats.retitle(conversationId);
  } catch (...) {
    // An ordinary failure is logged by its type name and leaves `title` empty, so it ends in the
    // same toast as a request that gave none.
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    lumar::logWarning(kOpenConversationActionsTag,
                      "A new title failed: " + platform::shortTypeName(std::current_exception()));
  }
  if (!title) {
    toasts.showToast(TITLE_FAILED, FAILURE_ICON);
    return;
  }
  if (conversations.titleRegenerated(conversationId, *title)) toasts.showToast(TITLE_UPDATED, kCheck);
}

void OpenConversationActions::loadMore() {
  const std::int32_t g = shownChat_->epoch.load();
  scope_.launch([this, g] {
    try {
      chatRepo_->loadMore();
    } catch (...) {
      if (!platform::isOrdinaryFailure(std::current_exception())) throw;
      // If the epoch was 4 at the call and is 5 when the load fails, the toast is dropped: it
      // would speak of a chat no longer shown.
      if (shownChat_->epoch.load() == g) toasts_.showToast(LOAD_MORE_FAILED, FAILURE_ICON);
    }
  });
}

}  // namespace vorla::sharedviewmodel
