#pragma once
// The chat screen's actions on the open conversation: rename, delete with a short undo window,
// a new title from the assistant, older messages, and leaving it. Rename, delete and a new title
// work on the conversation the person chose, which the screen names while its history is still
// loading (so one confirmed then is not lost), else on the displayed one, and do nothing while
// there is none. Outcomes show as toasts.
//
// Every operation returns at once; repository work runs in the view model's scope. The only
// state written here is `isGeneratingTitle`, always by one update of the state stream.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/scope.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/chat/shown_chat.hpp"

namespace vorla::sharedviewmodel {

class OpenConversationActions {
 public:
  // Blocks; runs in the scope after the conversation was closed.
  using AfterLeave = std::function<void()>;

  static constexpr std::chrono::milliseconds UNDO_WINDOW{8000};
  static constexpr const char* RENAMED = "Renamed";
  static constexpr const char* RENAME_FAILED = "Couldn’t rename this chat. Try again.";
  static constexpr const char* PIN_FAILED = "Couldn’t pin this chat. Try again.";
  static constexpr const char* FAILURE_ICON = "alert_circle";
  static constexpr const char* DELETED = "Conversation deleted";
  static constexpr const char* DELETE_FAILED = "Couldn’t delete this chat. Try again.";
  static constexpr const char* RESTORED = "Conversation restored";
  static constexpr const char* TITLE_UPDATED = "Title updated";
  static constexpr const char* TITLE_FAILED = "Couldn’t make a new title for this chat. Try again.";
  static constexpr const char* LOAD_MORE_FAILED = "Could not load older messages. Try again.";

  OpenConversationActions(std::shared_ptr<chat::IChatRepo> chatRepo,
                          std::shared_ptr<chat::IConversationRepo> conversationRepo,
                          std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlowCoordinator,
                          platform::Scope scope, std::shared_ptr<ShownChat> shownChat, model::ToastManager& toasts);

  // The name trimmed, for the displayed conversation; "Renamed" once it is stored. `done`, when
  // given, hears whether it was stored (on the scope's thread) and shows a refusal where the
  // person is; without it a refusal is a toast.
  void renameConversation(const std::string& name, std::function<void(bool stored)> done = {});
  // What a rename's end shows: "Renamed", or the refusal unless `done` shows it; then `done`.
  static void tellRenamed(model::ToastManager& toasts, bool stored, const std::function<void(bool stored)>& done);
  // Leaves the chosen conversation and deletes it, offering "Undo" for a while; a refused
  // delete says so (DELETE_FAILED), the chat listed again.
  void deleteConversation();
  // Stops the reply and shows a new private chat before it returns; closing and `afterLeave`
  // run in the scope.
  void leaveConversation(const std::string& conversationId, AfterLeave afterLeave = nullptr);
  // Leaves `conversationId` for a new private chat while it is still the displayed one: the
  // account can no longer read it.
  void closeUnreadableFamilyChat(const std::string& conversationId);
  void regenerateTitle();
  void loadMore();

  // Blocks. Asks for a new title of the conversation and says how it went, for every caller:
  // "Title updated" when a new one was stored, TITLE_FAILED when none came (the request failed
  // or gave none); a title the conversation already has changes nothing and says nothing. A
  // cancellation passes through.
  static void retitleAndTell(chat::IChatRepo& chats, chat::IConversationRepo& conversations,
                             model::ToastManager& toasts, const std::string& conversationId);

 private:
  // The conversation the chat menu acts on: the one the person chose, shown by name while its
  // history is still loading (it is displayed only once that has come), else the displayed one.
  std::optional<std::string> chosenConversationId() const;
  void undoDelete(const std::string& conversationId);

  std::shared_ptr<chat::IChatRepo> chatRepo_;
  std::shared_ptr<chat::IConversationRepo> conversationRepo_;
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlowCoordinator_;
  platform::Scope scope_;
  std::shared_ptr<ShownChat> shownChat_;
  model::ToastManager& toasts_;
};

}  // namespace vorla::sharedviewmodel
