#pragma once
// The chat list behind the sidebar and the drawer: one observable ChatListUiState filled from the
// conversation repository's pages, the search, the chat flow's selection and the agents' names,
// and the list's actions (refresh, load more, search, open, rename, regenerate a title, pin,
// delete with undo), confirmed with toasts.
//
// Every operation but refreshAndAwait returns at once; repository work runs as tasks in the view
// model's scope (a supervisor on the Default pool; its clock times the search pause and the undo
// window). Every state change is one compare-and-set update of the one state stream, so a change
// of one field never loses a concurrent change of another. The destructor cancels and joins the
// scope.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/chat/search/chat_search_repo.hpp"
#include "shared/family/agents/agent_names.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_ui_state.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"

namespace vorla::sharedviewmodel {

class ChatListSharedViewModel final : public lumar::SharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "chatList";
  // The selection while the chat shows a new chat.
  static constexpr const char* DRAFT_SELECTION = "draft";

  struct Companion {
    std::chrono::milliseconds deleteFinalizeDelay{8000};  // between a deletion and its finalisation
    std::chrono::milliseconds searchDebounce{150};        // before the full search of a query
    std::int32_t pageSize = 50;                           // the first limit and each load-more step
  };
  static const Companion& companion();

  static constexpr const char* PINNED = "Pinned";
  static constexpr const char* UNPINNED = "Unpinned";
  static constexpr const char* UNPIN_FAILED = "Couldn’t unpin this chat. Try again.";

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<chat::IConversationRepo> conversationRepo;
    std::shared_ptr<chat::IChatRepo> chatRepo;
    std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlowCoordinator;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    // Null: no search hits.
    std::shared_ptr<chat::IChatSearchRepo> searchRepo;
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    // Null: no note labels.
    std::shared_ptr<NoteChats> noteChats;
    // Null: no agent names and hosts.
    std::shared_ptr<family::IAgentNamesRepo> agentNames;
    // Null: the shared toast manager.
    model::ToastManager* toasts = nullptr;
  };

  explicit ChatListSharedViewModel(Collaborators collaborators);
  ~ChatListSharedViewModel() override;

  // Every subscriber first receives the current state.
  platform::StateStream<ChatListUiState> uiState() const { return state_.asStateStream(); }

  // What the chat shows as its flow holds it now, both halves read at once on the caller's
  // thread: whether it is shown, and the selection the state's selectedConversationId follows
  // (the conversation's id, DRAFT_SELECTION for a new chat). The state's copy, and the flag's
  // copies others keep, each come a moment later by a delivery of their own.
  struct ShownChat {
    bool isShown = false;
    std::optional<std::string> selectedConversationId;
    bool operator==(const ShownChat&) const = default;
  };
  ShownChat shownChatNow() const;
  // The selection the chat's flow stands for: DRAFT_SELECTION for a new chat.
  static std::optional<std::string> selectionOf(const flowcoordinator::ChatFlowState& flow);

  void beginSearch();
  // Clears the query, then releases the search index.
  void endSearch();
  // On the caller's thread: the state's query, then the search query stream (which passes on
  // changed values only).
  void updateSearchQuery(const std::string& query);
  void openSearchResult(const chat::ChatSearchResult& result);
  void selectConversation(const std::string& conversationId);
  // With more chats: clears `hasMoreChats` and raises the page limit by one page, once.
  void loadMoreChats();
  void refresh();
  // Blocks until the refresh has ended; `isRefreshing` is cleared on every way out and a failure
  // then reaches the caller.
  void refreshAndAwait();
  // The name trimmed; a blank one does nothing. "Renamed" once it is stored. `done`, when given,
  // hears whether it was stored (on the view model's thread) and shows a refusal where the person
  // is; without it a refusal is a toast.
  void renameConversation(const std::string& conversationId, const std::string& name,
                          std::function<void(bool stored)> done = {});
  void regenerateTitle(const std::string& conversationId);
  void setConversationPinned(const std::string& conversationId, bool pinned);
  // Leaves the conversation first when the chat shows it.
  void deleteConversation(const std::string& conversationId);

  // The page limit asked of the repository (for tests and the benchmark).
  std::int32_t pageLimit() const { return pageLimit_.value(); }

 private:
  template <class F>
  void change(F edit) {
    state_.update([&](ChatListUiState s) {
      edit(s);
      return s;
    });
  }
  // A task in the scope; an ordinary failure ends it with a warning.
  void launchTask(const char* name, std::function<void()> body);
  template <class T, class F>
  void follow(const char* name, platform::Flow<T> flow, F handler);
  void followPages();
  // The note labels of the listed chats, from the notes and the links made in this run.
  void followNoteLabels();
  void followSearch();
  void search(const std::string& query);
  void restore(const std::string& conversationId);

  std::shared_ptr<chat::IConversationRepo> conversationRepo_;
  std::shared_ptr<chat::IChatRepo> chatRepo_;
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlowCoordinator_;
  std::shared_ptr<chat::IChatSearchRepo> searchRepo_;
  platform::Scope scope_;
  std::shared_ptr<NoteChats> noteChats_;
  std::shared_ptr<family::IAgentNamesRepo> agentNames_;
  model::ToastManager& toasts_;
  platform::MutableStateStream<ChatListUiState> state_{ChatListUiState{}};
  platform::MutableStateStream<std::int32_t> pageLimit_;
  platform::MutableStateStream<std::string> searchQuery_{std::string()};
};

}  // namespace vorla::sharedviewmodel
