/*
 * Checks how a conversation's history reaches the screen, first through the static merge of
 * snapshot and live stream, then through whole loads run against fake repositories. The loads
 * write to the `ShownChat` that the drafts and the audience also use, and the tests read their
 * results there. Several tests park the repository's connect on a deferred value, which keeps the
 * state before the result visible until they release it. A load that should succeed needs the
 * fake's `display` to name its conversation before the test waits for the load to end.
 */
#include "shared/sharedviewmodel/chat/history_loader.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_stand_ins.hpp"

namespace vorla::sharedviewmodel::history_loader_test {
namespace {

using testing::eventually;
using testing::FakeChatRepo;
using testing::FakeConversationRepo;

model::ChatMessage row(const std::string& id, const std::string& text = "") {
  model::ChatMessage message;
  message.id = id;
  message.text = text;
  return message;
}

chat::ChatDisplayState displayOf(const std::string& conversationId) {
  chat::ChatDisplayState display;
  display.conversationId = conversationId;
  return display;
}

// Builds a reply stream holding some partial text. An empty `conversationId` is a stream that
// names no conversation, and `replyId` decides the row's id: "r1" shows up as "agent-r1".
model::StreamState stream(std::optional<std::string> conversationId, bool complete, std::string replyId = "r1") {
  return model::StreamState{std::move(conversationId), {}, complete, "partial", std::move(replyId)};
}

// Only the presence of a review matters to the table below, not its contents.
chat::SharedReplyReview review() { return chat::SharedReplyReview("c1", "t1", "u1", 1, "x", "h", {}, false, false); }

// `loadedRows` gives two results, the rows as its return value and the responding flag through its
// last argument, and each case checks both.
TEST(HistoryLoaderRows, LiveStreamBelongsToTheLoadedConversationAndIsShownOnce) {
  struct Case {
    const char* name;
    std::optional<model::StreamState> stream;
    std::vector<model::ChatMessage> snapshot;
    bool withReview;
    std::vector<std::string> ids;
    bool responding;
  };
  // A stream for c1, or one without an id, adds "agent-r1" after "m1", while a stream for c2 adds
  // nothing. If the snapshot already has "agent-r1" the row is not added twice, but the chat still
  // counts as responding. A complete stream or a waiting review keeps the row and turns responding
  // off.
  std::vector<Case> cases = {
      {"no stream", std::nullopt, {row("m1")}, false, {"m1"}, false},
      {"streaming here", stream("c1", false), {row("m1")}, false, {"m1", "agent-r1"}, true},
      {"streaming without id", stream(std::nullopt, false), {row("m1")}, false, {"m1", "agent-r1"}, true},
      {"complete", stream("c1", true), {row("m1")}, false, {"m1", "agent-r1"}, false},
      {"another conversation", stream("c2", false), {row("m1")}, false, {"m1"}, false},
      {"already in the snapshot", stream("c1", false), {row("m1"), row("agent-r1")}, false, {"m1", "agent-r1"}, true},
      {"awaiting review", stream("c1", false), {row("m1")}, true, {"m1", "agent-r1"}, false},
  };
  for (const auto& c : cases) {
    auto display = displayOf("c1");
    display.streamState = c.stream;
    if (c.withReview) display.sharedReview = review();
    // Starts as the opposite of the expected value, so a case passes only if `loadedRows` really
    // writes the flag, false included.
    bool responding = !c.responding;
    auto rows = HistoryLoader::loadedRows("c1", c.snapshot, display, responding);
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    EXPECT_EQ(ids, c.ids) << c.name;
    EXPECT_EQ(responding, c.responding) << c.name;
  }
}

// Loads run on the pool beside the test, as the selection follower runs them.
class HistoryLoaderThreads : public ::testing::Test {
 protected:
  // The order matters: the audience takes `drafts`, and the loader takes both, so each pointer
  // must be filled before it is handed on. All of them work on the same `shown` state.
  HistoryLoaderThreads() {
    drafts = std::make_shared<ComposerDrafts>(nullptr, [](const std::string&) { return true; }, scope, shown->state);
    audience = std::make_shared<ChatAudience>(ChatAudience::Collaborators{
        .scope = scope,
        .chatFlow = chatFlow,
        // No `noteChats`, `familyMembership` nor `openFamilyHost`: the loader's chats are neither
        // note nor family chats.
        .chatRepo = chatRepo,
        .conversationRepo = conversationRepo,
        .drafts = drafts,
        .state = shown->state,
        .toasts = &toasts});
    loader = std::make_unique<HistoryLoader>(chatRepo, conversationRepo, audience, drafts, nullptr, shown);
  }
  // Launched loads capture `this` and use `loader`, which is declared last and so destroyed first.
  // Both scopes are therefore cancelled and joined here, before any member goes away.
  ~HistoryLoaderThreads() override {
    for (auto* each : {&scope, &flowScope}) {
      each->cancel();
      each->join();
    }
  }

  // Starts a load without a target message. The id and name are captured by value because the
  // caller's strings may be gone by the time the job runs.
  std::shared_ptr<platform::Job> load(const std::string& id, const std::string& name = "") {
    return scope.launch([this, id, name] { loader->loadConversation(id, name, std::nullopt); });
  }
  // The limit keeps a load that never ends from blocking the whole test run.
  void await(const std::shared_ptr<platform::Job>& job) {
    platform::withTimeout(std::chrono::seconds(10), [&] { job->join(); });
  }
  // Returns the state that matched, so a test can check several fields of one moment even if the
  // loader moves on meanwhile.
  ChatUiState waitFor(const std::function<bool(const ChatUiState&)>& pred) {
    return eventually(shown->state.asStateStream(), pred);
  }

  platform::Scope scope = platform::Scope::create();
  platform::Scope flowScope = platform::Scope::create();
  std::shared_ptr<FakeChatRepo> chatRepo = std::make_shared<FakeChatRepo>();
  std::shared_ptr<FakeConversationRepo> conversationRepo = std::make_shared<FakeConversationRepo>();
  // Its initialiser uses `flowScope`, which therefore has to stay declared above it.
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  std::shared_ptr<ShownChat> shown = std::make_shared<ShownChat>();
  // The audience is given the plain address of this object, so it must be declared before the
  // audience in order to be destroyed after it.
  model::ToastManager toasts;
  std::shared_ptr<ComposerDrafts> drafts;
  std::shared_ptr<ChatAudience> audience;
  std::unique_ptr<HistoryLoader> loader;
};

TEST_F(HistoryLoaderThreads, PlaceholderShowsFirstThenTheLoadedConversation) {
  // Leaves traces of a previous new chat, namely typed text, a send failure and a row, each of
  // which the placeholder has to clear.
  shown->state.update([](ChatUiState s) {
    s.editRest().isNewChat = true;
    s.inputText = "typed for the new chat";
    s.editRest().sendFailure = "old";
    s.editRest().messages = {row("old")};
    return s;
  });
  // Holds the connect open, so the placeholder stays on screen until the test completes the value.
  auto release = std::make_shared<platform::CompletableDeferred<bool>>();
  chatRepo->onConnectWithSnapshot = [release](const std::string&) {
    release->await();
    return std::vector<model::ChatMessage>{row("m1", "hello")};
  };
  auto job = load("c1");
  auto placeholder = waitFor([](const ChatUiState& s) { return s.rest().isLoadingInitialHistory; });
  // The id is missing while the history loads and appears with the result. The name is empty and
  // the shared flag off because the load got no name and the conversation list has no entry for
  // c1.
  EXPECT_FALSE(placeholder.rest().conversationId.has_value());
  EXPECT_EQ(placeholder.rest().conversationName, "");
  EXPECT_FALSE(placeholder.rest().isSharedConversation);
  EXPECT_FALSE(placeholder.rest().isNewChat);
  EXPECT_TRUE(placeholder.rest().messages.empty());
  EXPECT_EQ(placeholder.inputText, "");
  EXPECT_FALSE(placeholder.rest().sendFailure.has_value());
  // Read while the load is still parked, so the epoch has been set by then and does not wait for
  // the result.
  EXPECT_EQ(shown->epoch.load(), 1);

  auto display = displayOf("c1");
  // The family id is what makes the loaded conversation shared: the flag was false in the
  // placeholder and is true after the load.
  display.familyId = "fam";
  chatRepo->display.set(display);
  release->complete(true);
  await(job);
  auto loaded = shown->state.value();
  EXPECT_EQ(loaded.rest().conversationId, "c1");
  EXPECT_TRUE(loaded.rest().isSharedConversation);
  EXPECT_TRUE(loaded.rest().canEditTitle);
  EXPECT_FALSE(loaded.rest().isLoadingInitialHistory);
  ASSERT_EQ(loaded.rest().messages.size(), 1U);
  EXPECT_EQ(loaded.rest().messages[0].id, "m1");
  EXPECT_EQ(shown->displayedConversationId.value(), "c1");
}

// The snapshot's stream may have ended while the history loaded: the reply follower let that
// end pass (the history was loading), so the repository's word decides.
TEST_F(HistoryLoaderThreads, ALoadedStreamKeepsTheChatRespondingOnlyWhileTheRepositoryReadsTheReplyActive) {
  // The stream is incomplete in both rounds, which `loadedRows` alone would report as responding.
  // With `replyActive` false the final state must still say that no reply is running.
  for (bool active : {true, false}) {
    SCOPED_TRACE(active ? "reply active" : "reply over");
    auto display = displayOf("c1");
    display.streamState = stream("c1", false);
    chatRepo->display.set(display);
    chatRepo->replyActive = active;
    await(load("c1"));
    EXPECT_EQ(shown->state.value().rest().isResponding, active);
  }
}

TEST_F(HistoryLoaderThreads, ListedConversationTakesItsNameAndSharedFlagIntoThePlaceholder) {
  model::ChatListItem item;
  item.id = "c1";
  item.name = "Trip";
  item.isShared = true;
  conversationRepo->list.set({item});
  auto release = std::make_shared<platform::CompletableDeferred<bool>>();
  chatRepo->onConnectWithSnapshot = [release](const std::string&) {
    release->await();
    return std::vector<model::ChatMessage>{};
  };
  // Launched directly because the `load` helper passes no target message, and "m9" has to be seen
  // in both the placeholder and the loaded state.
  auto job = scope.launch([this] { loader->loadConversation("c1", "Trip", "m9"); });
  auto placeholder = waitFor([](const ChatUiState& s) { return s.rest().isLoadingInitialHistory; });
  EXPECT_EQ(placeholder.rest().conversationName, "Trip");
  EXPECT_TRUE(placeholder.rest().isSharedConversation);
  EXPECT_EQ(placeholder.rest().targetMessageId, "m9");
  // This display has no family id, so the shared flag taken from the list is replaced by false
  // once the load ends.
  auto display = displayOf("c1");
  display.streamState = stream("c1", false);
  chatRepo->display.set(display);
  chatRepo->replyActive = true;  // as a repository reads a reply whose stream runs
  release->complete(true);
  await(job);
  auto loaded = shown->state.value();
  // The flag of a loaded conversation is the display's.
  EXPECT_FALSE(loaded.rest().isSharedConversation);
  EXPECT_TRUE(loaded.rest().isResponding);
  // The snapshot is empty, so the single row can come only from the running stream.
  ASSERT_EQ(loaded.rest().messages.size(), 1U);
  EXPECT_EQ(loaded.rest().messages.back().id, "agent-r1");
  EXPECT_EQ(loaded.rest().targetMessageId, "m9");
}

TEST_F(HistoryLoaderThreads, OnlyTheNewerOfTwoSelectionsShows) {
  auto firstRelease = std::make_shared<platform::CompletableDeferred<bool>>();
  // Holds back c1 alone; c2 gets its snapshot at once and can overtake it. The row's id carries
  // the conversation's id, which shows whose rows ended up on screen.
  chatRepo->onConnectWithSnapshot = [firstRelease](const std::string& id) {
    if (id == "c1") firstRelease->await();
    return std::vector<model::ChatMessage>{row("row-" + id)};
  };
  chatRepo->display.set(displayOf("c1"));
  auto first = load("c1");
  // Waits until the first load has begun. Without this the pool could start c2 first, and c1 would
  // then be the newer selection.
  waitFor([](const ChatUiState& s) { return s.rest().isLoadingInitialHistory; });
  auto second = load("c2");
  chatRepo->display.set(displayOf("c2"));
  await(second);
  EXPECT_EQ(shown->state.value().rest().conversationId, "c2");
  // The first load now reaches its display and finds itself stale.
  chatRepo->display.set(displayOf("c1"));
  // The display names c1 again before the release, so the late load is turned away for being older
  // and not for lack of a matching display.
  firstRelease->complete(true);
  await(first);
  auto state = shown->state.value();
  EXPECT_EQ(state.rest().conversationId, "c2");
  ASSERT_EQ(state.rest().messages.size(), 1U);
  EXPECT_EQ(state.rest().messages[0].id, "row-c2");
  EXPECT_EQ(shown->displayedConversationId.value(), "c2");
}

TEST_F(HistoryLoaderThreads, OfflineFailureShowsTheFailedStateAndRetryAsksAgainOnlyThen) {
  chatRepo->onConnectWithSnapshot = [](const std::string&) -> std::vector<model::ChatMessage> {
    throw platform::IoError("offline");
  };
  // Asked after the connect has failed: its answer chooses between an offline screen, as here, and
  // rows kept from before, as in the next test.
  chatRepo->onUnreadHistory = [](const std::string&) { return chat::UnreadHistory{chat::unread_history::Offline{}}; };
  await(load("c1"));
  auto failed = shown->state.value();
  EXPECT_EQ(failed.rest().conversationId, "c1");
  EXPECT_TRUE(failed.rest().historyLoadFailed);
  EXPECT_TRUE(failed.rest().isHistoryOffline);
  EXPECT_FALSE(failed.rest().isLoadingInitialHistory);
  EXPECT_TRUE(failed.rest().messages.empty());
  // The failed screen knows its conversation, but `displayedConversationId` stays empty because no
  // history was shown.
  EXPECT_FALSE(shown->displayedConversationId.value().has_value());

  // A retry is seen as a step of the `historyRetries` counter; the test launches the next load
  // itself.
  loader->retryHistory();
  EXPECT_EQ(loader->historyRetries().value(), 1);

  // Over a failed screen the composer stays as the user left it.
  shown->state.update([](ChatUiState s) {
    s.inputText = "still here";
    return s;
  });
  chatRepo->onConnectWithSnapshot = nullptr;
  chatRepo->display.set(displayOf("c1"));
  await(load("c1"));
  auto loaded = shown->state.value();
  // In the placeholder test typed text is cleared by a load; here the load repeats a failed one
  // for the same conversation, so the text must survive.
  EXPECT_EQ(loaded.inputText, "still here");
  EXPECT_FALSE(loaded.rest().historyLoadFailed);
  EXPECT_FALSE(loaded.rest().isHistoryOffline);
  // The history is loaded now, so there is nothing to retry and the counter stays at 1.
  loader->retryHistory();
  EXPECT_EQ(loader->historyRetries().value(), 1);
}

TEST_F(HistoryLoaderThreads, KeptRowsShowAfterAFailureAndStayWhileTheRetryLoads) {
  chatRepo->onConnectWithSnapshot = [](const std::string&) -> std::vector<model::ChatMessage> {
    throw platform::IoError("down");
  };
  chatRepo->onUnreadHistory = [](const std::string&) {
    return chat::UnreadHistory{chat::unread_history::Kept{{row("k1", "kept")}}};
  };
  await(load("c1"));
  auto kept = shown->state.value();
  // Kept rows replace the failure screen: the two flags exclude each other here, although the
  // connect failed in the same way.
  EXPECT_TRUE(kept.rest().isShowingKeptHistory);
  EXPECT_FALSE(kept.rest().historyLoadFailed);
  ASSERT_EQ(kept.rest().messages.size(), 1U);
  EXPECT_EQ(kept.rest().messages[0].id, "k1");

  auto release = std::make_shared<platform::CompletableDeferred<bool>>();
  chatRepo->onConnectWithSnapshot = [release](const std::string&) {
    release->await();
    return std::vector<model::ChatMessage>{row("m1")};
  };
  auto retry = load("c1");
  // The second recorded connect proves that the retry is past its start. Comparing earlier could
  // pass merely because the load had not yet run.
  platform::withTimeout(std::chrono::seconds(10), [&] {
    while (chatRepo->connected().size() < 2) platform::delay(std::chrono::milliseconds(1));
  });
  // Compares the whole state, so neither a loading flag nor an emptied list may appear while the
  // retry waits.
  EXPECT_EQ(shown->state.value(), kept);
  chatRepo->display.set(displayOf("c1"));
  release->complete(true);
  await(retry);
  auto loaded = shown->state.value();
  EXPECT_FALSE(loaded.rest().isShowingKeptHistory);
  ASSERT_EQ(loaded.rest().messages.size(), 1U);
  EXPECT_EQ(loaded.rest().messages[0].id, "m1");
}

TEST_F(HistoryLoaderThreads, CarriedTextIsTakenByOneLoadOnly) {
  audience->setCarriedText("carry me");
  chatRepo->display.set(displayOf("c1"));
  await(load("c1"));
  EXPECT_EQ(shown->state.value().inputText, "carry me");
  // The cursor lands behind the carried text: "carry me" has 8 characters.
  EXPECT_EQ(shown->state.value().inputCursor, 8);
  chatRepo->display.set(displayOf("c2"));
  await(load("c2"));
  // The first load consumed the text, so the next conversation opens with an empty composer and
  // nothing is left to take.
  EXPECT_EQ(shown->state.value().inputText, "");
  EXPECT_FALSE(audience->takeCarriedText().has_value());
}

TEST_F(HistoryLoaderThreads, CancellationPassesOnAndLeavesTheState) {
  chatRepo->onConnectWithSnapshot = [](const std::string&) -> std::vector<model::ChatMessage> {
    throw platform::CancellationError();
  };
  bool unreadAsked = false;
  chatRepo->onUnreadHistory = [&](const std::string&) {
    unreadAsked = true;
    return chat::UnreadHistory{chat::unread_history::Offline{}};
  };
  // Called on the test's own thread, without `load`, so that the exception reaches this check
  // instead of ending up in a job.
  EXPECT_THROW(loader->loadConversation("c1", "", std::nullopt), platform::CancellationError);
  // A cancelled load is not a failed one, so the repository is not asked for an offline or kept
  // history. The placeholder then stays, still marked as loading.
  EXPECT_FALSE(unreadAsked);
  EXPECT_TRUE(shown->state.value().rest().isLoadingInitialHistory);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::history_loader_test
