#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "shared/sharedviewmodel/tests/chat_composer_stand_ins.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_stand_ins.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::chat_shared_view_model_test {
namespace {

// Throws from logEvent while `failing` is set: the reply follower must survive it.
class FlakyAnalytics final : public lumar::IAnalyticsService {
 public:
  // Atomic because the test thread sets it while followers on the pool may be inside logEvent.
  std::atomic<bool> failing{false};
  std::atomic<int> failures{0};
  void logEvent(const std::string& name, const std::optional<lumar::AnalyticsProperties>&) override {
    // Screen view events pass even while failing is set, so failures counts just the other events
    // and a wait for exactly 1 is not upset by a screen being logged.
    if (!failing || name == lumar::SharedViewModel::SCREEN_VIEW_EVENT) return;
    // Counted before the throw, since nothing after the throw would run. A test that sees the
    // count rise knows the handling got as far as the failure.
    failures.fetch_add(1);
    throw std::runtime_error("analytics down");
  }
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}
};

// The view model's followers all run on the pool beside the test; analytics may fail.
class ChatSharedViewModelThreads : public testing::ChatViewModelHarness {
 protected:
  // Member initializers run before this body, so flaky already exists here. The swap has to come
  // before build(), which the tests call later, for the view model to be built with this service.
  ChatSharedViewModelThreads() { analyticsService = flaky; }
  // Hides the harness's own build and fixes connectors and drafts on for this fixture. A test
  // chooses just how family membership is answered, and a null function leaves that unset.
  void build(std::function<bool()> membership = nullptr) {
    ChatViewModelHarness::build({.connectors = true, .drafts = true, .familyMembership = std::move(membership)});
  }

  // Kept under its concrete type as well, so that tests can reach failing and failures, which the
  // service interface does not have.
  std::shared_ptr<FlakyAnalytics> flaky = std::make_shared<FlakyAnalytics>();
};

TEST_F(ChatSharedViewModelThreads, FirstStateHasTheDefaultDraftSlotAndStatusFollowsTheRepository) {
  build();
  EXPECT_EQ(viewModel->uiState().value().rest().draftSlot, ComposerDrafts::defaultSlot());
  chatRepo->syncing.set(true);
  chatRepo->canCompactState.set(true);
  // toolsSupported is already true in a default state, so this step alone proves little. The
  // emptying below, which must turn it false, shows that the flag follows the catalogue.
  catalogue->capabilities.set({inference::ModelCapability::STRUCTURED_TOOL_CALLING});
  eventually([](const ChatUiState& s) { return s.rest().isSyncing && s.rest().canCompact && s.rest().toolsSupported; });
  catalogue->capabilities.set({});
  eventually([](const ChatUiState& s) { return !s.rest().toolsSupported; });
  EXPECT_TRUE(viewModel->connectorMetadata().empty());
}

TEST_F(ChatSharedViewModelThreads, TogglingAToolTwiceRestoresTheSet) {
  build();
  auto before = settings->get().enabledToolIds;
  viewModel->toggleTool("web");
  // The stored set is awaited before the second toggle, so that the second call meets the finished
  // result of the first and not a write still under way.
  waitUntil([&] { return settings->get().enabledToolIds.contains("web"); });
  eventually([](const ChatUiState& s) { return s.rest().enabledToolIds.contains("web"); });
  viewModel->toggleTool("web");
  waitUntil([&] { return !settings->get().enabledToolIds.contains("web"); });
  EXPECT_EQ(settings->get().enabledToolIds, before);
  viewModel->setAutomaticToolSelection(false);
  eventually([](const ChatUiState& s) {
    return !s.rest().automaticToolSelection && !s.rest().enabledToolIds.contains("web");
  });
}

TEST_F(ChatSharedViewModelThreads, ChatVisibleRefreshesCapabilitiesOnlyWhileNoReplyRuns) {
  build();
  // Marks the reply as running directly in the shown chat's state, so the first onChatVisible has
  // to skip the refresh. The second call, after the flag is cleared, accounts for the single
  // refresh.
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().isResponding = true;
    return s;
  });
  viewModel->onChatVisible();
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().isResponding = false;
    return s;
  });
  viewModel->onChatVisible();
  waitUntil([&] { return connectorsRepo->refreshes.load() == 1; });
  // The compaction is asked for after both visibility calls. Waiting for it gives an unwanted
  // second refresh time to show up before the count is read again.
  viewModel->compact();
  waitUntil([&] { return chatRepo->compactions.load() == 1; });
  EXPECT_EQ(connectorsRepo->refreshes.load(), 1);
}

TEST_F(ChatSharedViewModelThreads, FamilyChatWithoutAFamilyOnlyOpensTheHost) {
  // Holds the membership read open until after startNewChat has returned, so the answer arrives
  // late, as from a slow source.
  platform::CompletableDeferred<bool> answer;
  build([&] { return answer.await(); });
  auto before = chatFlow->state().value();
  viewModel->startNewChat(true);
  answer.complete(false);
  waitUntil([&] { return hostOpened.load() == 1; });
  // The whole flow state is compared, so neither the revision nor the shared draft flag may have
  // moved when membership is answered with false.
  EXPECT_EQ(chatFlow->state().value(), before);
  EXPECT_FALSE(viewModel->focusComposerOnReset());

  // The new chat's reset takes the focus request (the display follower may already have run
  // when startNewChat returns) and shows the composer focused.
  viewModel->startNewChat(false);
  // Read without waiting: a chat that is not shared raises the revision before startNewChat
  // returns, with no membership read in between.
  EXPECT_EQ(chatFlow->state().value().newChatRevision, before.newChatRevision + 1);
  EXPECT_FALSE(chatFlow->state().value().isSharedDraft);
  awaitFlowShown();
  EXPECT_TRUE(viewModel->uiState().value().rest().focusComposer);
  EXPECT_TRUE(viewModel->uiState().value().rest().isNewChat);
  EXPECT_FALSE(viewModel->focusComposerOnReset());
}

TEST_F(ChatSharedViewModelThreads, FailingMembershipReadCountsAsNone) {
  // A read that throws is handled differently from an answer of false: the shared draft opens, the
  // revision goes up by one and the host stays closed. Treating the two alike would send a family
  // member to the host whenever the read fails.
  build([]() -> bool { throw std::runtime_error("offline"); });
  auto before = chatFlow->state().value();
  viewModel->startNewChat(true);
  waitUntil([&] { return chatFlow->state().value().newChatRevision == before.newChatRevision + 1; });
  EXPECT_TRUE(chatFlow->state().value().isSharedDraft);
  EXPECT_EQ(hostOpened.load(), 0);
}

TEST_F(ChatSharedViewModelThreads, ReplyFollowerGoesOnAfterAValueWhoseHandlingThrew) {
  build();
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().conversationId = "c1";
    return s;
  });
  viewModel->setDisplayedConversationId("c1");
  model::StreamState stream;
  stream.conversationId = "c1";
  stream.replyId = "r1";
  chat::ChatDisplayState display;
  display.conversationId = "c1";
  display.streamState = stream;
  chatRepo->display.set(display);
  // The follower must have seen r1 streaming before the display changes, because the next value is
  // meant to be judged as the end of that running reply.
  eventually([](const ChatUiState& s) { return s.rest().isResponding; });

  model::ChatMessage reply;
  reply.id = "r1";
  reply.text = "failed";
  reply.replyFinishReason = model::GenerationFinishReason::PROVIDER_FAILURE;
  flaky->failing = true;  // judging this reply throws inside the follower
  display.streamState.reset();
  display.messages = {reply};
  chatRepo->display.set(display);
  // Waits until the throw has happened before the next value is set. Otherwise the newer display
  // could take the place of the failing one and the test would pass without any failure.
  waitUntil([&] { return flaky->failures.load() == 1; });
  model::ChatMessage next;
  next.id = "r2";
  next.text = "next";
  next.timestamp = 5;
  display.messages = {reply, next};
  chatRepo->display.set(display);
  auto shown = eventually([](const ChatUiState& s) { return s.rest().messages.size() == 2; });
  EXPECT_EQ(shown.rest().messages[1].id, "r2");
}

TEST(ChatSharedViewModelValues, ClearedComposerKeepsEverythingElse) {
  ChatUiState state;
  state.inputText = "text";
  state.inputCursor = 4;
  state.selectedCapabilities = {model::ToolCapability{"web", "Web", "", "blocks", std::nullopt}};
  state.mentionSuggestions = state.selectedCapabilities;
  state.editRest().pendingAttachments = {model::pending_attachment::Document{"d", "a.pdf", {}}};
  state.draftMentions = {model::DraftToolMention{state.selectedCapabilities[0], 0, 4}};
  state.editRest().sendFailure = "failed";
  state.editRest().messages = {model::ChatMessage{}};
  state.editRest().draftSlot = ComposerDrafts::defaultSlot();
  auto cleared = ChatSharedViewModel::withClearedComposer(state);
  // Starts as a copy and empties just the six composer fields, so the comparison fails both when
  // one of them is kept and when any other compared field is touched.
  ChatUiState expected = state;
  expected.inputText = "";
  expected.inputCursor = 0;
  expected.selectedCapabilities.clear();
  expected.mentionSuggestions.clear();
  expected.editRest().pendingAttachments.clear();
  expected.draftMentions.clear();
  EXPECT_EQ(cleared, expected);
  EXPECT_EQ(cleared.rest().sendFailure, "failed");
  EXPECT_EQ(cleared.rest().messages.size(), 1U);
  EXPECT_EQ(cleared.rest().draftSlot, state.rest().draftSlot);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_shared_view_model_test
