#pragma once
// Whether a chat is private or the family's: switches a new chat between the two scopes
// (moving its draft along), offers to move an existing private conversation (and the private
// notes that came from it) to the family and then moves it, says that a family conversation
// stays one, and for a chat about a note continues it in the chosen audience.
//
// Public operations return at once; what waits runs in the view model's scope. The pending
// members sit under one small lock that is never held while calling out; a late membership
// answer is dropped when a newer scope choice came in between.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/shared_cell.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"
#include "shared/sharedviewmodel/chat/composer_drafts.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"

namespace vorla::sharedviewmodel {

class ChatAudience {
 public:
  using NoteKey = flowcoordinator::NoteKey;
  // Blocks; whether the signed-in account belongs to a family.
  using FamilyMembershipCheck = std::function<bool()>;

  static constexpr const char* PHOTOS_CANNOT_MOVE = "Chats with photos can’t move to your family yet.";
  static constexpr const char* MOVE_FAILED = "Couldn’t move this chat to your family. Try again.";

  // Everything it is built from, by name.
  struct Collaborators {
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow;
    // May be null.
    std::shared_ptr<NoteChats> noteChats;
    // May be empty.
    FamilyMembershipCheck familyMembership;
    std::function<void()> openFamilyHost;
    std::shared_ptr<chat::IChatRepo> chatRepo;
    std::shared_ptr<chat::IConversationRepo> conversationRepo;
    std::shared_ptr<ComposerDrafts> drafts;
    platform::MutableStateStream<ChatUiState> state;
    // Borrowed: outlives the object.
    model::ToastManager* toasts = nullptr;
  };

  explicit ChatAudience(Collaborators collaborators);

  void chooseAudience(bool family);
  void chooseScope(bool family, bool restore);
  void confirmMoveToFamily(bool withNotes);
  void dismissAudienceNotice();

  // Blocking helpers, run inside the scope's tasks.
  std::optional<bool> readFamilyMembership();
  void askToChangeAudience(const std::string& conversationId);
  void showAudienceNotice(const std::string& conversationId, AudienceNotice notice);
  void moveChatToFamily(const std::string& conversationId, const std::vector<NoteKey>& notes);
  bool tryMoveToFamily(const std::string& conversationId);

  // The composer text to carry into the conversation the chat flow opens next; taken once.
  std::optional<std::string> takeCarriedText();
  void setCarriedText(std::string text);
  // Forgets the offered move: its conversation and its movable notes.
  void clearPendingMove();

  std::optional<std::string> pendingConversationId() const;
  std::optional<NoteKey> pendingNote() const;
  std::vector<NoteKey> pendingNotes() const;
  std::int32_t scopeGeneration() const { return scopeGeneration_.load(); }

 private:
  ChatUiState scopeSwitch(ComposerDrafts::Switch& change, const ChatUiState& state, bool family, bool restore) const;
  void notePath(const ChatUiState& first, const NoteKey& note, const std::optional<note::NoteSpaces>& spaces,
                bool family);
  void existingPath(bool family);
  std::optional<note::NoteSpaces> noteSpaces() const;
  void setNotice(std::optional<AudienceNotice> notice);

  platform::Scope scope_;
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow_;
  std::shared_ptr<NoteChats> noteChats_;
  FamilyMembershipCheck familyMembership_;
  std::function<void()> openFamilyHost_;
  std::shared_ptr<chat::IChatRepo> chatRepo_;
  std::shared_ptr<chat::IConversationRepo> conversationRepo_;
  std::shared_ptr<ComposerDrafts> drafts_;
  platform::MutableStateStream<ChatUiState> state_;
  model::ToastManager& toasts_;

  platform::SharedCell<const std::string> carriedText_;
  std::atomic<std::int32_t> scopeGeneration_{0};
  mutable std::mutex pendingMutex_;
  std::optional<std::string> pendingConversationId_;
  std::optional<NoteKey> pendingNote_;
  std::vector<NoteKey> pendingNotes_;
};

}  // namespace vorla::sharedviewmodel
