/*
 * Drives a ChatListSharedViewModel through its public calls, with fake repositories behind it, and
 * checks the state it publishes, the toasts it shows and the calls that reach the fakes. A test
 * prepares the fakes, calls make(), acts, and then waits for the outcome, because the work runs on
 * pool threads and is seldom done when a call returns. Timed steps hang on a virtual clock: a test
 * first waits until the timer is registered and only then advances the time. The tests without the
 * fixture check plain values: the state's text form, the timing constants, the title rules and the
 * agent chip's label.
 */
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"
#include "shared/sharedviewmodel/agents/agent_icons.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_stand_ins.hpp"

namespace vorla::sharedviewmodel::chat_list_shared_view_model_test {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeChatRepo;
using testing::FakeConversationRepo;
using Items = std::vector<model::ChatListItem>;

// Records the queries; title hits are one result titled "t:<query>", full results "s:<query>".
class FakeSearchRepo final : public chat::IChatSearchRepo {
 public:
  void prepare() override { log.add("prepare"); }
  void release() override { log.add("release"); }
  // Both searches return the same conversation id, so only the title's prefix tells which of them
  // filled the state.
  std::vector<chat::ChatSearchResult> search(const std::string& query) override {
    log.add("search " + query);
    return {chat::ChatSearchResult{.conversationId = "c1", .title = "s:" + query}};
  }
  std::vector<chat::ChatSearchResult> searchTitles(const std::string& query) override {
    log.add("titles " + query);
    return {chat::ChatSearchResult{.conversationId = "c1", .title = "t:" + query}};
  }
  platform::testing::CallLog log;
};

// Tests drive the two maps directly, before or after make(). Refreshing links does nothing and a
// written name comes back as empty bytes, as no test here depends on either.
class FakeAgentNames final : public family::IAgentNamesRepo {
 public:
  platform::MutableStateStream<family::AgentNameMap> nameMap{{}};
  platform::MutableStateStream<family::AgentNameMap> hostMap{{}};
  platform::StateStream<family::AgentNameMap> names() const override { return nameMap.asStateStream(); }
  platform::StateStream<family::AgentNameMap> returnHosts() const override { return hostMap.asStateStream(); }
  void refreshLinks(const model::AgentLinks&) override {}
  platform::Bytes writeName(const std::string&, const std::string&, const std::string&,
                            const std::optional<std::string>&) override {
    return {};
  }
};

// A chat counts as pinned through pinnedAt; an unpinned one leaves the field at its default.
model::ChatListItem chat(std::string id, bool pinned = false) {
  model::ChatListItem item{.id = std::move(id), .name = "Chat"};
  if (pinned) item.pinnedAt = 1;
  return item;
}

// Pinned chats come first, with ids that do not collide: page(3, 50) holds p0 to p2 and then u0 to
// u49, 53 in all.
Items page(int pinned, int unpinned) {
  Items items;
  for (int i = 0; i < pinned; ++i) items.push_back(chat("p" + std::to_string(i), true));
  for (int i = 0; i < unpinned; ++i) items.push_back(chat("u" + std::to_string(i)));
  return items;
}

// The view model's tasks run on the pool; the search pause and the undo window on a virtual clock.
class ChatListViewModelThreads : public ::testing::Test {
 protected:
  // The view model goes first, while the fakes, the toasts and the coordinator it uses still
  // exist. The coordinator's scope is then cancelled and joined, so none of its tasks runs on into
  // the destruction of the members.
  ~ChatListViewModelThreads() override {
    viewModel.reset();
    flowScope.cancel();
    flowScope.join();
  }

  // Collaborators are handed over at this moment, so noteChats must be set before the call. The
  // view model's scope carries the virtual clock, which puts its delays under the test's control.
  // A second call replaces the view model but keeps the fakes and whatever they have recorded.
  void make(bool withSearch = true, bool withNames = true) {
    viewModel = std::make_unique<ChatListSharedViewModel>(ChatListSharedViewModel::Collaborators{
        .conversationRepo = conversationRepo,
        .chatRepo = chatRepo,
        .chatFlowCoordinator = chatFlow,
        .analytics = analytics,
        .searchRepo = withSearch ? searchRepo : nullptr,
        .scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock),
        .noteChats = noteChats,
        .agentNames = withNames ? agentNames : nullptr,
        .toasts = &toasts});
  }
  // Returns the very state that satisfied the predicate. Assert on that copy where possible: a
  // fresh read of uiState() may already show a later write.
  ChatListUiState until(const std::function<bool(const ChatListUiState&)>& pred) {
    return eventually(viewModel->uiState(), pred);
  }
  // A toast that is already showing satisfies this at once, so a test that expects a new one
  // dismisses the old one first.
  std::optional<model::ToastState> awaitToast() {
    auto notice = eventually(toasts.toastState(), [](const model::ToastNotice& n) { return n != nullptr; });
    return notice->content();
  }
  // For conditions that no state stream announces, such as the fakes' call logs: polls every
  // millisecond and gives up after 10 seconds.
  void waitFor(const std::function<bool()>& done) {
    platform::withTimeout(10s, [&] {
      while (!done()) platform::delay(1ms);
    });
  }
  bool called(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // The coordinator has a scope apart from the view model's, so replacing the view model does not
  // end it.
  platform::Scope flowScope = platform::Scope::create();
  std::shared_ptr<FakeChatRepo> chatRepo = std::make_shared<FakeChatRepo>();
  std::shared_ptr<FakeConversationRepo> conversationRepo = std::make_shared<FakeConversationRepo>();
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  std::shared_ptr<lumar::testing::RecordingAnalytics> analytics =
      std::make_shared<lumar::testing::RecordingAnalytics>();
  std::shared_ptr<FakeSearchRepo> searchRepo = std::make_shared<FakeSearchRepo>();
  std::shared_ptr<FakeAgentNames> agentNames = std::make_shared<FakeAgentNames>();
  // Passed to the view model as a raw pointer, so it has to outlive it.
  model::ToastManager toasts;
  // None unless a test sets it before make().
  std::shared_ptr<NoteChats> noteChats;
  std::unique_ptr<ChatListSharedViewModel> viewModel;
};

TEST_F(ChatListViewModelThreads, LoadsUntilTheFirstPageAndSelectsTheDraftOnANewChat) {
  auto firstPage = std::make_shared<platform::CompletableDeferred<bool>>();
  // The page is held back until firstPage completes. Without this the loading state could be over
  // before the test looks at it.
  conversationRepo->onPage = [firstPage](std::int32_t) {
    return platform::Flow<platform::SharedVector<model::ChatListItem>>([firstPage](const auto& emit) {
      firstPage->await();
      emit(page(0, 1));
    });
  };
  make();
  EXPECT_TRUE(viewModel->uiState().value().isLoading);
  // The draft is selected while the page is still held back, so the selection does not wait for
  // the list.
  auto drafted = until([](const ChatListUiState& s) { return s.selectedConversationId == "draft"; });
  EXPECT_TRUE(drafted.isLoading);
  EXPECT_TRUE(drafted.chats.empty());
  EXPECT_EQ(analytics->events().at(0).first, "screen_view");
  firstPage->complete(true);
  auto loaded = until([](const ChatListUiState& s) { return !s.isLoading; });
  EXPECT_EQ(loaded.chats.size(), 1U);
  // Exactly one page was requested, with the starting limit of 50.
  EXPECT_EQ(conversationRepo->pageLimits(), (std::vector<std::int32_t>{50}));

  // After the draft, the selection keeps following the coordinator.
  chatFlow->selectConversation("c9", std::nullopt, std::nullopt, std::nullopt);
  until([](const ChatListUiState& s) { return s.selectedConversationId == "c9"; });
}

// Only unpinned chats count against the limit of 50. 20 pinned and 49 unpinned make 69 chats and
// still offer no more, while 10 and 50 do.
TEST_F(ChatListViewModelThreads, AFullPageOfUnpinnedChatsOffersMore) {
  struct Case {
    int pinned, unpinned;
    bool more;
  };
  make();
  for (auto c : {Case{10, 50, true}, Case{20, 49, false}, Case{0, 0, false}, Case{0, 51, true}}) {
    SCOPED_TRACE(std::to_string(c.pinned) + "+" + std::to_string(c.unpinned));
    auto items = page(c.pinned, c.unpinned);
    conversationRepo->list.set(items);
    // Waits for these exact items, because the state left by the previous case is also no longer
    // loading. hasMoreChats is then read from the same snapshot.
    auto s = until([&](const ChatListUiState& s) { return !s.isLoading && s.chats == items; });
    EXPECT_EQ(s.hasMoreChats, c.more);
  }
}

TEST_F(ChatListViewModelThreads, LoadMoreRaisesTheLimitOncePerFullPage) {
  make();
  until([](const ChatListUiState& s) { return !s.isLoading; });
  viewModel->loadMoreChats();  // no more chats: nothing
  EXPECT_EQ(viewModel->pageLimit(), 50);

  conversationRepo->list.set(page(3, 50));
  until([](const ChatListUiState& s) { return s.hasMoreChats; });
  // Two calls for the same full page raise the limit once, from 50 to 100 and not to 150. This
  // keeps a list that reports its end repeatedly from running ahead of what is loaded.
  viewModel->loadMoreChats();
  viewModel->loadMoreChats();
  EXPECT_EQ(viewModel->pageLimit(), 100);
  // The new limit is visible at once, but the request for the larger page is made on the pool and
  // has to be waited for.
  waitFor([&] { return conversationRepo->pageLimits().size() == 2; });
  EXPECT_EQ(conversationRepo->pageLimits(), (std::vector<std::int32_t>{50, 100}));
  // The page of 100 holds only 53 chats: no more.
  auto s = until([](const ChatListUiState& s) { return !s.isLoading && s.chats.size() == 53; });
  EXPECT_FALSE(s.hasMoreChats);
}

TEST_F(ChatListViewModelThreads, TitleHitsComeAtOnceAndOnlyTheLatestQueryIsSearchedInFull) {
  make();
  viewModel->updateSearchQuery("a");
  EXPECT_EQ(viewModel->uiState().value().searchQuery, "a");
  until([](const ChatListUiState& s) {
    return s.isSearching && !s.searchResults.empty() && s.searchResults[0].title == "t:a";
  });
  // The clock may only move once the pause for "a" is registered. A timer set after the advance
  // would count from the later time and upset the sums below.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(100ms);
  // Now at 100 ms: the pause for "a" would end at 150 ms, the one for "ab" at 250 ms.
  const auto typed = clock->now();
  viewModel->updateSearchQuery("ab");
  until([](const ChatListUiState& s) {
    return s.isSearching && !s.searchResults.empty() && s.searchResults[0].title == "t:ab";
  });
  // The new query's own wait, due a full pause after it was typed.
  ASSERT_TRUE(clock->awaitTimerDueAt(typed + 150ms));
  // Goes to 249 ms, past the time at which "a" would have been searched in full and one
  // millisecond short of the turn of "ab".
  clock->advanceBy(149ms);
  EXPECT_TRUE(viewModel->uiState().value().isSearching);
  clock->advanceBy(1ms);
  auto s = until([](const ChatListUiState& s) { return !s.isSearching; });
  ASSERT_EQ(s.searchResults.size(), 1U);
  EXPECT_EQ(s.searchResults[0].title, "s:ab");
  // The complete log shows that "search a" was never made: the newer query cancelled the wait, not
  // just the display of its result.
  EXPECT_EQ(searchRepo->log.calls(), (std::vector<std::string>{"titles a", "titles ab", "search ab"}));
  EXPECT_EQ(s.searchQuery, "ab");
}

// The agent names change all the while, each change a write of the same state as the search's:
// a write of the search that has to be made again still holds its results.
TEST_F(ChatListViewModelThreads, SearchResultsSurviveChangesOfTheStateMadeMeanwhile) {
  make();
  std::atomic<bool> stop{false};
  std::thread names([&] {
    // The name alternates between "0" and "1", so each write differs from the one before and
    // really changes the state.
    for (int i = 0; !stop.load(); ++i) agentNames->nameMap.set(family::AgentNameMap{{"a1", std::to_string(i % 2)}});
  });
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    const std::string query = "q" + std::to_string(i);
    viewModel->updateSearchQuery(query);
    // Waits for the flag alone, on purpose: the state that says a search is running must already
    // hold this query's title hits, not the full results of the round before.
    auto hits = until([](const ChatListUiState& s) { return s.isSearching; });
    ASSERT_EQ(hits.searchResults.size(), 1U);
    EXPECT_EQ(hits.searchResults[0].title, "t:" + query);
    // Time stands still between the advances, so now plus 150 ms is exactly when this round's
    // pause ends.
    ASSERT_TRUE(clock->awaitTimerDueAt(clock->now() + 150ms));
    clock->advanceBy(150ms);
    auto full = until([](const ChatListUiState& s) { return !s.isSearching; });
    ASSERT_EQ(full.searchResults.size(), 1U);
    EXPECT_EQ(full.searchResults[0].title, "s:" + query);
  }
  // The thread loops until it sees the flag, so the flag must be set before the join.
  stop = true;
  names.join();
}

TEST_F(ChatListViewModelThreads, ABlankQueryClearsTheHitsWithoutSearching) {
  make();
  viewModel->beginSearch();
  waitFor([&] { return searchRepo->log.count("prepare") == 1; });
  viewModel->updateSearchQuery("x");
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(150ms);
  until([](const ChatListUiState& s) { return !s.isSearching && !s.searchResults.empty(); });
  // Three spaces count as blank: the earlier hits go and nothing is searched, yet the query stays
  // as typed so that the text field does not change under the user.
  viewModel->updateSearchQuery("   ");
  auto s = until([](const ChatListUiState& s) { return s.searchResults.empty(); });
  EXPECT_FALSE(s.isSearching);
  EXPECT_EQ(s.searchQuery, "   ");
  viewModel->endSearch();
  waitFor([&] { return searchRepo->log.count("release") == 1; });
  // One prepare and one release frame the searches, and the blank query has left no "titles" entry
  // between them.
  EXPECT_EQ(searchRepo->log.calls(), (std::vector<std::string>{"prepare", "titles x", "search x", "release"}));
  EXPECT_EQ(viewModel->uiState().value().searchQuery, "");
}

// The missing repository is a supported setup: typing still marks the list as searching, and
// endSearch has to reset the flag, the query and the results by itself.
TEST_F(ChatListViewModelThreads, WithoutASearchRepositoryEndSearchStillEmptiesTheQuery) {
  make(false);
  viewModel->beginSearch();
  viewModel->updateSearchQuery("x");
  until([](const ChatListUiState& s) { return s.isSearching; });
  viewModel->endSearch();
  auto s = until([](const ChatListUiState& s) { return !s.isSearching; });
  EXPECT_EQ(s.searchQuery, "");
  EXPECT_TRUE(s.searchResults.empty());
}

// The exact call list proves that the blank name never reached the repository, and that the other
// arrived as "x" without its spaces.
TEST_F(ChatListViewModelThreads, RenameStoresTheTrimmedNameAndABlankOneDoesNothing) {
  make();
  viewModel->renameConversation("c1", "   ");
  viewModel->renameConversation("c1", "  x  ");
  auto toast = awaitToast();
  EXPECT_EQ(toast->message, "Renamed");
  EXPECT_EQ(toast->icon, "check_circle");
  EXPECT_EQ(conversationRepo->calls(), (std::vector<std::string>{"rename c1 [x]"}));
}

// All cases run on one view model in turn. Each expects a whole toast, so a success text shown for
// a refused call would fail the comparison.
TEST_F(ChatListViewModelThreads, AFailedRenameOrPinShowsItsFailureOnly) {
  struct Case {
    const char* name;
    std::function<void(ChatListSharedViewModel&)> act;
    model::ToastState shown;
  };
  const std::vector<Case> cases = {
      {"pin", [](auto& vm) { vm.setConversationPinned("c1", true); }, {"Pinned", "check_circle", std::nullopt}},
      {"unpin", [](auto& vm) { vm.setConversationPinned("c1", false); }, {"Unpinned", "check_circle", std::nullopt}},
      {"failed rename",
       [](auto& vm) { vm.renameConversation("c1", "x"); },
       {"Couldn\u2019t rename this chat. Try again.", "alert_circle", std::nullopt}},
      {"failed pin",
       [](auto& vm) { vm.setConversationPinned("c1", true); },
       {"Couldn\u2019t pin this chat. Try again.", "alert_circle", std::nullopt}},
      {"failed unpin",
       [](auto& vm) { vm.setConversationPinned("c1", false); },
       {"Couldn\u2019t unpin this chat. Try again.", "alert_circle", std::nullopt}},
  };
  make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is more than a label: a case whose name starts with "failed" makes the fake refuse
    // both renames and pins. A new failure case must keep that prefix.
    const bool failing = std::string(c.name).starts_with("failed");
    conversationRepo->renameAccepted = !failing;
    conversationRepo->pinAccepted = !failing;
    // Without this, awaitToast() would return the toast of the previous case.
    toasts.dismissToast();
    c.act(*viewModel);
    EXPECT_EQ(*awaitToast(), c.shown);
  }
}

TEST_F(ChatListViewModelThreads, ARenameWhoseCallerWaitsForItHearsARefusalAndNoToastSaysIt) {
  make();
  conversationRepo->renameAccepted = false;
  // 0 means not called back yet, 1 stored and 2 refused, so the wait below ends on either answer
  // and the check tells them apart.
  std::atomic<int> heard{0};
  viewModel->renameConversation("c1", " Lisbon ", [&heard](bool stored) { heard = stored ? 1 : 2; });
  waitFor([&] { return heard.load() != 0; });
  EXPECT_EQ(heard.load(), 2);
  EXPECT_EQ(conversationRepo->calls(), (std::vector<std::string>{"rename c1 [Lisbon]"}));
  EXPECT_FALSE(toasts.toastState().value());
}

TEST_F(ChatListViewModelThreads, DeletingTheShownChatLeavesItThenOffersUndoAndFinalizes) {
  make();
  chatFlow->selectConversation("c1", std::nullopt, std::nullopt, true);
  // Taken before the delete, to show that it starts exactly one new chat.
  const auto before = chatFlow->state().value().newChatRevision;
  viewModel->deleteConversation("c1");
  EXPECT_FALSE(chatFlow->isShown().value()) << "the chat shown until now is put away, not left empty";
  // Left before the delete task runs: the new chat is there when the call returns.
  const auto flow = chatFlow->state().value();
  // Read without waiting: leaving the shown chat must be finished when deleteConversation returns,
  // while the deletion itself still runs.
  EXPECT_EQ(flow.currentStep, flowcoordinator::ChatFlowStep::NEW_CHAT);
  EXPECT_EQ(flow.newChatRevision, before + 1);
  EXPECT_FALSE(flow.isSharedDraft);

  auto toast = awaitToast();
  EXPECT_EQ(*toast, (model::ToastState{"Conversation deleted", "trash_2", "Undo"}));
  EXPECT_EQ(chatRepo->calls(), (std::vector<std::string>{"close c1"}));
  EXPECT_EQ(conversationRepo->calls(), (std::vector<std::string>{"delete c1"}));
  ASSERT_TRUE(toasts.performAction(toasts.toastState().value()->id()));
  EXPECT_EQ(awaitToast()->message, "Conversation restored");
  // The final delete stays scheduled even though the deletion was undone. It is due 8000 ms on,
  // which the steps of 7999 ms and 1 ms check to the millisecond.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(7999ms);
  EXPECT_FALSE(called(conversationRepo->calls(), "finalize"));
  clock->advanceBy(1ms);
  waitFor([&] { return called(conversationRepo->calls(), "finalize"); });
  EXPECT_EQ(conversationRepo->calls(), (std::vector<std::string>{"delete c1", "undo c1", "finalize"}));

  // Another chat: the chat stays; a failed undo shows nothing.
  chatFlow->selectConversation("c2", std::nullopt, std::nullopt, true);
  // From here the fake refuses the undo, so that no "Conversation restored" may appear.
  conversationRepo->undoAccepted = false;
  toasts.dismissToast();
  viewModel->deleteConversation("c3");
  EXPECT_EQ(chatFlow->state().value().conversationId, "c2");
  EXPECT_TRUE(chatFlow->isShown().value());
  awaitToast();
  ASSERT_TRUE(toasts.performAction(toasts.toastState().value()->id()));
  waitFor([&] { return called(conversationRepo->calls(), "undo c3"); });
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(8000ms);
  // Three calls from the first deletion and three from this one: delete c3, undo c3, finalize.
  waitFor([&] { return conversationRepo->calls().size() == 6; });
  EXPECT_FALSE(toasts.toastState().value());
}

TEST_F(ChatListViewModelThreads, ARefusedDeleteSaysSoAndOffersNoUndo) {
  make();
  conversationRepo->deleteAccepted = false;
  viewModel->deleteConversation("c1");
  EXPECT_EQ(*awaitToast(), (model::ToastState{"Couldn\u2019t delete this chat. Try again.", "alert_circle", std::nullopt}));
  EXPECT_EQ(conversationRepo->calls(), (std::vector<std::string>{"delete c1"}));
  // A refused delete has nothing to finalize, so no timer may be left behind.
  EXPECT_EQ(clock->pendingTimers(), 0U);
}

TEST_F(ChatListViewModelThreads, ATitleBeingRegeneratedIsMarkedOnceUntilTheFirstRegenerationEnds) {
  make();
  auto first = std::make_shared<platform::CompletableDeferred<bool>>();
  auto second = std::make_shared<platform::CompletableDeferred<bool>>();
  std::atomic<int> calls{0};
  // The first caller waits on `first` and then throws, the second waits on `second` and succeeds.
  // The test thus decides the order in which the two regenerations of the same chat end.
  chatRepo->onRetitle = [&](const std::string&) -> std::optional<std::string> {
    const bool isFirst = calls.fetch_add(1) == 0;
    (isFirst ? first : second)->await();
    if (isFirst) throw platform::IoError("down");
    return "Better";
  };
  viewModel->regenerateTitle("c1");
  viewModel->regenerateTitle("c1");
  waitFor([&] { return calls.load() == 2; });
  // The ids form a set, so two regenerations of c1 leave a single mark.
  EXPECT_EQ(viewModel->uiState().value().titleGeneratingConversationIds, (std::set<std::string>{"c1"}));
  first->complete(true);  // fails, and says so
  // The mark goes when the first regeneration ends, although the second is still waiting. There is
  // no count of running ones.
  until([](const ChatListUiState& s) { return s.titleGeneratingConversationIds.empty(); });
  EXPECT_EQ(awaitToast()->message, "Couldn\u2019t make a new title for this chat. Try again.");
  toasts.dismissToast();
  second->complete(true);
  EXPECT_EQ(awaitToast()->message, "Title updated");
  // Only the successful regeneration stores a title.
  EXPECT_EQ(conversationRepo->calls(), (std::vector<std::string>{"title c1 Better"}));
  EXPECT_TRUE(viewModel->uiState().value().titleGeneratingConversationIds.empty());
}

TEST_F(ChatListViewModelThreads, TwoRefreshesEndTheFlagWhenTheFirstEnds) {
  make();
  auto first = std::make_shared<platform::CompletableDeferred<bool>>();
  auto second = std::make_shared<platform::CompletableDeferred<bool>>();
  std::atomic<int> fetches{0};
  // Fetches are told apart by their number: 0 and 1 wait for their own signal, and from the third
  // on each one throws.
  conversationRepo->onFetch = [&] {
    const int n = fetches.fetch_add(1);
    if (n >= 2) throw platform::IoError("down");
    (n == 0 ? first : second)->await();
  };
  viewModel->refresh();
  // The second refresh starts only after the first has reached its fetch; otherwise it would be
  // unclear which one waits on `first`.
  waitFor([&] { return fetches.load() == 1; });
  viewModel->refresh();
  waitFor([&] { return fetches.load() == 2; });
  EXPECT_TRUE(viewModel->uiState().value().isRefreshing);
  first->complete(true);
  // As with titles, the flag is not counted: the first refresh to end clears it while the other
  // still runs.
  until([](const ChatListUiState& s) { return !s.isRefreshing; });
  second->complete(true);

  // A third fetch fails: the flag is cleared and the failure reaches the caller.
  EXPECT_THROW(viewModel->refreshAndAwait(), platform::IoError);
  EXPECT_FALSE(viewModel->uiState().value().isRefreshing);
}

TEST_F(ChatListViewModelThreads, AgentNamesAndIconsComeFromTheNamesRepository) {
  auto agentChat = chat("c1");
  agentChat.agentLinkId = "L1";
  {
    // Without a names repository the maps stay empty, the name is absent and the icon falls back
    // to "ic_bot".
    make(true, false);
    auto s = until([](const ChatListUiState& s) { return !s.isLoading; });
    EXPECT_TRUE(s.noteLabels.empty());
    EXPECT_TRUE(s.agentNames.empty());
    EXPECT_TRUE(s.agentReturnHosts.empty());
    EXPECT_EQ(s.agentName(agentChat), std::nullopt);
    EXPECT_EQ(s.agentIcon(agentChat), "ic_bot");
  }
  agentNames->nameMap.set({{"L1", "Helper"}});
  // Keyed by the link's id. L2 gets a host but no name, and its host is written with capitals to
  // show that the icon depends on the exact text.
  agentNames->hostMap.set({{"L1", std::string(AgentIcons::CLAUDE_HOST)}, {"L2", "Claude.AI"}});
  make();
  // Names and hosts come from separate streams, so a state with only one of them can appear first.
  // Waiting for both avoids asserting on that.
  auto s = until([](const ChatListUiState& s) { return s.agentReturnHosts.size() == 2 && !s.agentNames.empty(); });
  EXPECT_EQ(s.agentName(agentChat), "Helper");
  EXPECT_EQ(s.agentIcon(agentChat), "agent_logo_claude");
  auto otherCase = agentChat;
  otherCase.agentLinkId = "L2";
  EXPECT_EQ(s.agentIcon(otherCase), "ic_bot");
  EXPECT_EQ(s.agentName(otherCase), std::nullopt);
  // A chat without an agent link gets the general icon as well.
  EXPECT_EQ(s.agentIcon(chat("c2")), "ic_bot");

  conversationRepo->syncingState().set(true);
  until([](const ChatListUiState& s) { return s.isSyncing; });
}

TEST(ChatListUiStateTest, TextFormNamesTheFieldsInOrder) {
  ChatListUiState state;
  state.titleGeneratingConversationIds = {"c1"};
  const auto text = platform::toText(state);
  // The defaults show here too: a fresh state is loading, has no chats and offers no more.
  EXPECT_TRUE(text.starts_with("ChatListUiState(chats=[], isLoading=true, hasMoreChats=false, searchQuery=, ")) << text;
  EXPECT_NE(text.find("selectedConversationId=null, titleGeneratingConversationIds=[c1], noteLabels="),
            std::string::npos)
      << text;
  // The tests above use these numbers literally, in their clock steps and page sizes, so a changed
  // constant means changing them as well.
  EXPECT_EQ(ChatListSharedViewModel::companion().deleteFinalizeDelay, 8000ms);
  EXPECT_EQ(ChatListSharedViewModel::companion().searchDebounce, 150ms);
  EXPECT_EQ(ChatListSharedViewModel::companion().pageSize, 50);
}

// A name that is empty or only whitespace is untitled. Its title is pending if the chat is
// replying, if a title follows or if one is being regenerated; one of these is enough. "Trip"
// meets all three and is still not pending, because it has a name.
TEST(ChatListItemTest, TitleRulesAndAgentChipLabel) {
  struct Case {
    std::string name;
    model::ThreadActivity activity;
    bool titleFollows, retitling, untitled, pending;
  };
  using A = model::ThreadActivity;
  for (const auto& c : {Case{"", A::IDLE, false, false, true, false}, Case{" \t", A::IDLE, false, true, true, true},
                        Case{"", A::REPLYING, false, false, true, true}, Case{"", A::UNREAD, true, false, true, true},
                        Case{"Trip", A::REPLYING, true, true, false, false}}) {
    SCOPED_TRACE("[" + c.name + "]");
    model::ChatListItem item{.name = c.name, .activity = c.activity, .titleFollows = c.titleFollows};
    EXPECT_EQ(item.isUntitled(), c.untitled);
    EXPECT_EQ(item.isTitlePending(c.retitling), c.pending);
  }
  EXPECT_EQ(AgentChip::label(std::string(16, 'a')), std::string(16, 'a'));
  // One unit over the limit of 16 gives no label at all, not a shortened one.
  EXPECT_EQ(AgentChip::label(std::string(17, 'a')), std::nullopt);
  // Counted in UTF-16 units: eight characters outside the basic plane are 16 units.
  std::string astral;
  // Each of these characters takes four bytes in UTF-8, so the eight make 32 bytes. Counting bytes
  // would refuse this label, and counting characters would accept the longer one below.
  for (int i = 0; i < 8; ++i) astral += "\xF0\x9F\x98\x80";
  EXPECT_EQ(AgentChip::label(astral), astral);
  EXPECT_EQ(AgentChip::label(astral + "a"), std::nullopt);
  EXPECT_EQ(AgentChip::label(std::nullopt), std::nullopt);
}

TEST_F(ChatListViewModelThreads, NoteLabelsFollowTheListTheNotesAndTheLinksMadeInThisRun) {
  auto notes = std::make_shared<testing::FakeNoteRepo>();
  note::notes_state::Ready ready;
  ready.spaces = note::NoteSpaces{"account", "personal", "family", {}};
  note::NoteRecord trip;
  // The space and the object id together name the note; linkSent below passes the same pair.
  trip.spaceId = "personal";
  trip.objectId = "n1";
  trip.payload.text = "Trip plans";
  ready.notes = {trip};
  notes->notesState.set(ready);
  std::atomic<int> linked{0};
  // Set before make(), which hands it to the view model. The callback only counts the links it is
  // told about.
  noteChats = std::make_shared<NoteChats>(
      chatFlow, conversationRepo, notes, [&](const auto&, const auto&, const auto&, const auto&) { ++linked; },
      [](std::exception_ptr) {}, nullptr);
  auto listed = chat("c1");
  listed.noteIds = {"n1"};
  conversationRepo->list.set({listed, chat("c2")});
  make();
  // c1 takes its label from the text of the note in its noteIds; c2 has no notes and no entry.
  until([](const ChatListUiState& s) { return s.noteLabels == std::map<std::string, std::string>{{"c1", "Trip plans"}}; });

  // c2 gets its label although its list item still has no noteIds: the link made in this run is
  // enough. The callback has already run when linkSent returns.
  noteChats->linkSent("c2", false, {"personal", "n1"});
  EXPECT_EQ(linked.load(), 1);
  until([](const ChatListUiState& s) { return s.noteLabels.size() == 2 && s.noteLabels.at("c2") == "Trip plans"; });

  // With the notes back to loading there are no texts to show, so the labels go, including that of
  // the link just made.
  notes->notesState.set(note::notes_state::Loading{});
  until([](const ChatListUiState& s) { return s.noteLabels.empty(); });
}

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_list_shared_view_model_test
