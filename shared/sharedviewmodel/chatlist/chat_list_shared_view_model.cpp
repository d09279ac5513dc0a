/*
 * Keeps the state of the chat list screen and carries out its actions. Followers started in the
 * constructor copy pages, selection, search results, labels and agent names into one UI state,
 * each changing only its own fields. Paging and search are driven by two inputs, a row limit and a
 * query, whose changes drop the work begun for the value before. Actions that call the
 * repositories mostly run as tasks on the same scope, which log ordinary failures and report many
 * of their outcomes as toasts. The destructor ends that scope before the members go.
 */
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/async/job.hpp"
#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/lumar/log.hpp"
#include "shared/sharedviewmodel/chat/open_conversation_actions.hpp"
#include "shared/sharedviewmodel/follow_logged.hpp"

namespace vorla::sharedviewmodel {

namespace {

constexpr std::string_view kTag = "ChatListSharedViewModel";
constexpr const char* kCheck = "check_circle";
using Texts = OpenConversationActions;

std::map<std::string, std::string> plainMap(const family::AgentNameMap& names) { return {names.begin(), names.end()}; }

// Reads the exception being handled, so it may only be called from inside a catch block.
void logFailure(const char* name) {
  lumar::logWarning(kTag, std::string(name) + " failed: " + platform::shortTypeName(std::current_exception()));
}

}  // namespace

const ChatListSharedViewModel::Companion& ChatListSharedViewModel::companion() {
  static const Companion values;
  return values;
}

ChatListSharedViewModel::ChatListSharedViewModel(Collaborators k)
    : SharedViewModel(std::string(SCREEN_NAME), std::move(k.analytics), screenClassOf<ChatListSharedViewModel>()),
      conversationRepo_(std::move(k.conversationRepo)),
      chatRepo_(std::move(k.chatRepo)),
      chatFlowCoordinator_(std::move(k.chatFlowCoordinator)),
      searchRepo_(std::move(k.searchRepo)),
      scope_(std::move(k.scope)),
      noteChats_(std::move(k.noteChats)),
      agentNames_(std::move(k.agentNames)),
      toasts_(k.toasts ? *k.toasts : model::ToastManager::shared()),
      pageLimit_(companion().pageSize) {
  // The followers start in the constructor's body, when every member is initialised, because their
  // handlers use this object and may run at once.
  followPages();
  // Note chats and their notes are both optional. Without either the labels keep their default.
  if (noteChats_ && noteChats_->notes()) followNoteLabels();
  if (agentNames_) {
    follow("agent names", agentNames_->names().asFlow(), [this](const family::AgentNameMap& names) {
      change([&](ChatListUiState& s) { s.agentNames = plainMap(names); });
    });
    follow("agent hosts", agentNames_->returnHosts().asFlow(), [this](const family::AgentNameMap& hosts) {
      change([&](ChatListUiState& s) { s.agentReturnHosts = plainMap(hosts); });
    });
  }
  follow("syncing", conversationRepo_->isSyncing().asFlow(),
         [this](const bool& syncing) { change([&](ChatListUiState& s) { s.isSyncing = syncing; }); });
  followSearch();
  follow("selection", chatFlowCoordinator_->state().asFlow(), [this](const flowcoordinator::ChatFlowState& flow) {
    const std::optional<std::string> selected = selectionOf(flow);
    change([&](ChatListUiState& s) { s.selectedConversationId = selected; });
  });
}

// A new chat has no id of its own, so a fixed marker stands for its row. In any other step the
// flow's id is the selection, which may be none.
std::optional<std::string> ChatListSharedViewModel::selectionOf(const flowcoordinator::ChatFlowState& flow) {
  return flow.currentStep == flowcoordinator::ChatFlowStep::NEW_CHAT ? std::optional<std::string>(DRAFT_SELECTION)
                                                                     : flow.conversationId;
}

ChatListSharedViewModel::ShownChat ChatListSharedViewModel::shownChatNow() const {
  // Asks the coordinator directly instead of the UI state, which the selection follower updates
  // only in its own turn.
  return {chatFlowCoordinator_->isShown().value(), selectionOf(chatFlowCoordinator_->state().value())};
}

ChatListSharedViewModel::~ChatListSharedViewModel() {
  // The followers and tasks hold a pointer to this object. Cancelling alone does not wait for
  // them; the join does, so none still runs while the members are destroyed.
  scope_.cancel();
  scope_.join();
}

template <class T, class F>
void ChatListSharedViewModel::follow(const char* name, platform::Flow<T> flow, F handler) {
  followLogged(scope_, "ChatListSharedViewModel", name, std::move(flow), std::move(handler));
}

void ChatListSharedViewModel::followPages() {
  // A new limit drops the previous page stream.
  auto repo = conversationRepo_;
  // The stream captures its own handle to the repository instead of this object.
  auto pages = platform::flatMapLatest(pageLimit_.asFlow(),
                                       [repo](const std::int32_t& limit) { return repo->conversationPage(limit); });
  follow("page", std::move(pages), [this](const platform::SharedVector<model::ChatListItem>& page) {
    // Pinned rows never count: the page holds every pinned conversation besides the limited rest.
    const auto unpinned = std::count_if(page.begin(), page.end(), [](const auto& c) { return !c.isPinned(); });
    // As an example, with a limit of 20 a page of 3 pinned and 20 other rows says there may be
    // more, and one of 3 pinned and 19 others says the end is reached. When exactly 20 exist the
    // flag is true once too often, and the next, larger limit corrects it.
    const bool full = unpinned >= pageLimit_.value();
    change([&](ChatListUiState& s) {
      s.chats = page;  // shared, never copied
      s.isLoading = false;
      s.hasMoreChats = full;
    });
  });
}

void ChatListSharedViewModel::followNoteLabels() {
  // Looks at the chats alone and drops repeats. The labels are written into the same state this
  // stream reads, so without that step each write would set off the next computation.
  auto chats = platform::distinct(
      platform::map(state_.asFlow(), [](const ChatListUiState& s) { return s.chats; }));
  using NotesAndLinks = std::pair<note::NotesState, NoteLinks>;
  auto notesAndLinks = platform::combine(noteChats_->notes()->state().asFlow(), noteChats_->localLinks().asFlow(),
                                         [](const note::NotesState& notes, const NoteLinks& links) {
                                           return NotesAndLinks{notes, links};
                                         });
  auto labels = platform::combine(std::move(chats), std::move(notesAndLinks),
                                  [](const platform::SharedVector<model::ChatListItem>& list, const NotesAndLinks& notes) {
                                    return noteLabels(list, notes.first, notes.second);
                                  });
  follow("note labels", std::move(labels), [this](const std::map<std::string, std::string>& found) {
    change([&](ChatListUiState& s) { s.noteLabels = found; });
  });
}

void ChatListSharedViewModel::followSearch() {
  // Only the latest query is handled: a new one cancels the pause or search of the one before,
  // which then writes nothing.
  scope_.launch([this] {
    platform::collectLatest(searchQuery_.asFlow(), [this](const std::string& query) {
      try {
        search(query);
      } catch (...) {
        // A cancelled search has to end as cancelled, so only real failures are logged. Caught
        // here, they leave the collection running for the next query.
        platform::rethrowIfCancelled();
        logFailure("search");
      }
    });
  });
}

void ChatListSharedViewModel::search(const std::string& query) {
  // An empty or blank query clears the results at once, without the pause, and also ends the
  // searching mark an interrupted search may have left.
  if (platform::isBlank(query)) {
    change([](ChatListUiState& s) {
      s.searchResults.clear();
      s.isSearching = false;
    });
    return;
  }
  // Works in two steps: title matches appear straight away, and the full search replaces them
  // after the pause. Without a search repository both steps give an empty list.
  auto titles = searchRepo_ ? searchRepo_->searchTitles(query) : std::vector<chat::ChatSearchResult>{};
  // The repository call may return after a newer query has cancelled this one. The check stops it
  // before it writes old results over newer ones.
  platform::ensureActive();
  // Copied, not moved: a change made meanwhile by another follower runs the edit again.
  change([&](ChatListUiState& s) {
    s.searchResults = titles;
    s.isSearching = true;
  });
  // A new query during the pause cancels this one here, so fast typing runs a title search per
  // query handled but a full search only after a rest.
  platform::delay(companion().searchDebounce);
  auto results = searchRepo_ ? searchRepo_->search(query) : std::vector<chat::ChatSearchResult>{};
  platform::ensureActive();
  change([&](ChatListUiState& s) {
    s.searchResults = results;
    s.isSearching = false;
  });
}

// The name is kept as a bare pointer and read when the task fails, perhaps much later, so it must
// outlive the task. The callers pass string literals.
void ChatListSharedViewModel::launchTask(const char* name, std::function<void()> body) {
  scope_.launch([name, body = std::move(body)] {
    try {
      body();
    } catch (...) {
      // Anything that is not an ordinary failure is passed on to the scope instead of being logged
      // and swallowed.
      if (!platform::isOrdinaryFailure(std::current_exception())) throw;
      logFailure(name);
    }
  });
}

void ChatListSharedViewModel::beginSearch() {
  if (!searchRepo_) return;
  launchTask("prepare", [repo = searchRepo_] { repo->prepare(); });
}

void ChatListSharedViewModel::endSearch() {
  // The query is emptied first, which makes the search follower clear the results. It happens even
  // without a search repository.
  updateSearchQuery("");
  if (!searchRepo_) return;
  launchTask("release", [repo = searchRepo_] { repo->release(); });
}

void ChatListSharedViewModel::updateSearchQuery(const std::string& query) {
  // The text is kept twice: in the UI state for the field on screen, and in the stream that drives
  // the search.
  change([&](ChatListUiState& s) { s.searchQuery = query; });
  searchQuery_.set(query);
}

void ChatListSharedViewModel::openSearchResult(const chat::ChatSearchResult& result) {
  chatFlowCoordinator_->selectConversation(result.conversationId, result.targetMessageId, std::nullopt, true);
}

void ChatListSharedViewModel::selectConversation(const std::string& conversationId) {
  chatFlowCoordinator_->selectConversation(conversationId, std::nullopt, std::nullopt, true);
}

void ChatListSharedViewModel::loadMoreChats() {
  // Only the call whose update clears the flag raises the limit.
  bool raise = false;
  state_.update([&](ChatListUiState s) {
    // Assigned afresh in every run of the update, so the last run decides. Of two quick calls the
    // first reads true and raises the limit by one page; the second reads false and does nothing.
    // The next page sets the flag again.
    raise = s.hasMoreChats;
    s.hasMoreChats = false;
    return s;
  });
  if (raise) pageLimit_.update([](std::int32_t limit) { return limit + companion().pageSize; });
}

void ChatListSharedViewModel::refresh() {
  launchTask("refresh", [this] { refreshAndAwait(); });
}

void ChatListSharedViewModel::refreshAndAwait() {
  change([](ChatListUiState& s) { s.isRefreshing = true; });
  // Cleared in a destructor, so the refreshing mark also goes away when the fetch throws or is
  // cancelled.
  struct Clear {
    ChatListSharedViewModel& vm;
    ~Clear() {
      vm.change([](ChatListUiState& s) { s.isRefreshing = false; });
    }
  } clear{*this};
  conversationRepo_->fetchConversations();
}

void ChatListSharedViewModel::renameConversation(const std::string& conversationId, const std::string& name,
                                                 std::function<void(bool stored)> done) {
  auto trimmed = platform::trim(name);
  // Checked before a task is started, so a name of nothing but spaces never reaches the
  // repository. " Trip " is stored as "Trip".
  if (trimmed.empty()) return;
  launchTask("rename", [this, conversationId, trimmed = std::move(trimmed), done = std::move(done)] {
    // The repository answers whether the rename was stored.
    Texts::tellRenamed(toasts_, conversationRepo_->renameConversation(conversationId, trimmed), done);
  });
}

void ChatListSharedViewModel::regenerateTitle(const std::string& conversationId) {
  launchTask("regenerate title", [this, conversationId] {
    change([&](ChatListUiState& s) { s.titleGeneratingConversationIds.insert(conversationId); });
    // Takes the id out of the set on every way out of the task, failures included, so no row is
    // left marked as generating. It refers to the id the task itself holds, which outlives it.
    struct Clear {
      ChatListSharedViewModel& vm;
      const std::string& id;
      ~Clear() {
        vm.change([&](ChatListUiState& s) { s.titleGeneratingConversationIds.erase(id); });
      }
    } clear{*this, conversationId};
    Texts::retitleAndTell(*chatRepo_, *conversationRepo_, toasts_, conversationId);
  });
}

void ChatListSharedViewModel::setConversationPinned(const std::string& conversationId, bool pinned) {
  launchTask("pin", [this, conversationId, pinned] {
    // The toast follows the repository's answer, so success is announced only for a change it
    // accepted.
    if (conversationRepo_->setConversationPinned(conversationId, pinned)) {
      toasts_.showToast(pinned ? PINNED : UNPINNED, kCheck);
    } else {
      toasts_.showToast(pinned ? Texts::PIN_FAILED : UNPIN_FAILED, Texts::FAILURE_ICON);
    }
  });
}

void ChatListSharedViewModel::deleteConversation(const std::string& conversationId) {
  // Done before the task starts, so the screen leaves the chat before it is closed and deleted.
  // Deleting a chat that is not open leaves the flow alone.
  const auto flow = chatFlowCoordinator_->state().value();
  if (flow.currentStep == flowcoordinator::ChatFlowStep::CHATTING && flow.conversationId == conversationId) {
    // Hidden, as the chat screen's own delete leaves it: no empty chat card stays up.
    chatFlowCoordinator_->startNewChat(false, std::nullopt, false);
  }
  launchTask("delete", [this, conversationId] {
    chatRepo_->closeConversation(conversationId);
    // A refused delete says so and ends here, without an Undo toast and without the wait below.
    if (!conversationRepo_->deleteConversation(conversationId)) {
      toasts_.showToast(Texts::DELETE_FAILED, Texts::FAILURE_ICON);
      return;
    }
    toasts_.showActionToast(Texts::DELETED, "trash_2", "Undo", [this, conversationId] { restore(conversationId); });
    // The task stays alive through the delay to leave time for Undo. The last call names no
    // conversation: it finalizes whatever deletes have expired by then.
    platform::delay(companion().deleteFinalizeDelay);
    conversationRepo_->finalizeExpiredDeletes();
  });
}

void ChatListSharedViewModel::restore(const std::string& conversationId) {
  launchTask("restore", [this, conversationId] {
    // Only a restore that worked is announced; a false answer passes without a toast.
    if (conversationRepo_->undoDeleteConversation(conversationId)) toasts_.showToast(Texts::RESTORED, kCheck);
  });
}

}  // namespace vorla::sharedviewmodel
