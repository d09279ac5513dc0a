/*
 * Drives the actions on an open conversation (delete with undo, rename, new title, loading older
 * messages) against fake repositories, a real chat flow coordinator and a real toast manager. An
 * action is called on the test's thread and hands its repository work to `scope`, so a test waits
 * for a recorded call or for the whole scope before it looks at calls, toasts and state. Time in
 * `scope` moves when the test advances the virtual clock, which makes the undo window exact to the
 * millisecond. The tests share `shown`, which holds the displayed conversation, the UI state and
 * an epoch that marks the current screen.
 */
#include "shared/sharedviewmodel/chat/open_conversation_actions.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/core/errors.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_stand_ins.hpp"

namespace vorla::sharedviewmodel::open_conversation_actions_test {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeChatRepo;
using testing::FakeConversationRepo;

// The actions' tasks run on the pool beside the test; the undo window runs on a virtual clock.
class OpenConversationActionsThreads : public ::testing::Test {
 protected:
  OpenConversationActionsThreads() {
    // Built in the constructor body, after the default initializers have filled every other
    // member; `scope`, `chatRepo`, `toasts` and the rest must exist before the actions receive
    // them.
    actions = std::make_unique<OpenConversationActions>(chatRepo, conversationRepo, chatFlow, scope, shown, toasts);
  }
  ~OpenConversationActionsThreads() override {
    // The tasks end before any member is destroyed: cancel alone would return while a pool thread
    // might still be using the repositories or `toasts`. `flowScope` gets the same treatment
    // because the coordinator runs on it.
    for (auto* each : {&scope, &flowScope}) {
      each->cancel();
      each->join();
    }
  }

  // Sets the id in both places that hold it, the separate `displayedConversationId` and the chat
  // state, so that the two agree as they would for a chat fully on screen.
  void display(const std::string& id) {
    shown->displayedConversationId.set(id);
    shown->state.update([&](ChatUiState s) {
      s.editRest().conversationId = id;
      return s;
    });
  }
  // Waits for the work launched in `scope` and leaves the scope usable, as tests launch more
  // afterwards. A deletion inside its undo window is work too: advance the clock past the window
  // first, or this runs into the 10 s limit.
  void settle() { platform::withTimeout(10s, [&] { scope.join(); }); }
  // Looks for the call every millisecond, since it is recorded on a pool thread at no fixed
  // moment. This is the wait to use while a deletion is held by its undo window, when `settle`
  // cannot return.
  void waitForCall(FakeConversationRepo& repo, const std::string& call) {
    platform::withTimeout(10s, [&] {
      for (;;) {
        auto calls = repo.calls();
        if (std::find(calls.begin(), calls.end(), call) != calls.end()) return;
        platform::delay(1ms);
      }
    });
  }
  // The content of the current notice, or nothing when no toast shows; tests use the empty result
  // to check that an action stayed silent.
  std::optional<model::ToastState> toast() const {
    auto notice = toasts.toastState().value();
    if (!notice) return std::nullopt;
    return notice->content();
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // Carries the virtual clock, so delays of the actions' tasks stand still until `advanceBy`. As a
  // supervisor, it outlives a failed task and can serve the next action. `flowScope` below is not
  // given this clock.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  platform::Scope flowScope = platform::Scope::create();
  std::shared_ptr<FakeChatRepo> chatRepo = std::make_shared<FakeChatRepo>();
  std::shared_ptr<FakeConversationRepo> conversationRepo = std::make_shared<FakeConversationRepo>();
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  std::shared_ptr<ShownChat> shown = std::make_shared<ShownChat>();
  model::ToastManager toasts;
  std::unique_ptr<OpenConversationActions> actions;
};

TEST_F(OpenConversationActionsThreads, DeleteLeavesAtOnceThenDeletesAndFinalizesAfterTheUndoWindow) {
  display("c1");
  chatFlow->selectConversation("c1", std::nullopt, std::nullopt, std::nullopt);
  // Read after the selection, so that the comparison below counts just the change made by the
  // deletion.
  auto before = chatFlow->state().value().newChatRevision;
  chatRepo->replyActive = true;
  actions->deleteConversation();
  // Checked with no wait in between: stopping the active reply and moving to a new chat happen
  // before `deleteConversation` returns, while the repository's delete comes later from a task.
  EXPECT_EQ(chatRepo->calls().front(), "stop");
  auto flow = chatFlow->state().value();
  EXPECT_EQ(flow.newChatRevision, before + 1);
  EXPECT_FALSE(flow.isSharedDraft);
  EXPECT_FALSE(flow.conversationId.has_value());

  waitForCall(*conversationRepo, "delete c1");
  EXPECT_EQ(chatRepo->calls(), (std::vector<std::string>{"stop", "close c1"}));
  // The clock may move only once the window's timer is registered. Advanced earlier, the time
  // would pass unnoticed and the window would start afterwards with its full length.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  auto shownToast = toast();
  ASSERT_TRUE(shownToast.has_value());
  EXPECT_EQ(shownToast->message, "Conversation deleted");
  EXPECT_EQ(shownToast->icon, "trash_2");
  EXPECT_EQ(shownToast->actionLabel, "Undo");
  // Pins the window at 8000 ms: at 7999 ms nothing is finalized yet, and the one millisecond that
  // follows brings exactly one finalize.
  clock->advanceBy(7999ms);
  auto early = conversationRepo->calls();
  EXPECT_EQ(std::count(early.begin(), early.end(), "finalize"), 0);
  clock->advanceBy(1ms);
  settle();
  auto calls = conversationRepo->calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "finalize"), 1);
}

// The chat menu acts on the chat the person chose even while its history is still loading (the
// conversation is not displayed yet): a delete, a rename or a new title confirmed then reaches it
// rather than being dropped, whether another chat was displayed before or none.
TEST_F(OpenConversationActionsThreads, WhileTheChosenChatLoadsItsMenuActionsReachIt) {
  const struct {
    const char* name;
    std::function<void(OpenConversationActions&)> act;
    const char* call;
    bool waitsForUndo;
  } rows[] = {
      {"delete", [](OpenConversationActions& a) { a.deleteConversation(); }, "delete c2", true},
      {"rename", [](OpenConversationActions& a) { a.renameConversation("Trip"); }, "rename c2 [Trip]", false},
      {"new title", [](OpenConversationActions& a) { a.regenerateTitle(); }, "retitle c2", false},
  };
  // Each action runs twice, first with no chat displayed and then after "c1" was, because a
  // leftover displayed id could otherwise send the action to the wrong conversation.
  for (const auto& row : rows) {
    for (const bool displayedBefore : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (displayedBefore ? ", after another chat" : ", first chat"));
      if (displayedBefore) display("c1");
      chatFlow->selectConversation("c2", std::nullopt, std::nullopt, std::nullopt);
      // Choosing a chat clears the displayed one until its history has come.
      shown->displayedConversationId.set(std::nullopt);
      // Counts a call in both repositories, since the rows differ in where they land: "retitle c2"
      // is recorded by the chat repository, the delete and the rename by the conversation
      // repository.
      const auto made = [&] {
        auto calls = conversationRepo->calls();
        return chatRepo->count(row.call) + static_cast<int>(std::count(calls.begin(), calls.end(), row.call));
      };
      // The fakes keep their calls for the whole test, so the check is on the increase. In the
      // second pass for "delete c2", for example, `before` is 1 and the expected count is 2.
      const int before = made();
      row.act(*actions);
      // A deletion stays open until its undo window has run out, so the clock passes the window
      // before `settle`; the other two actions have no timer to wait for.
      if (row.waitsForUndo) {
        EXPECT_TRUE(clock->awaitPendingTimers(1)) << "nothing was deleted";
        clock->advanceBy(OpenConversationActions::UNDO_WINDOW);
      }
      settle();
      EXPECT_EQ(made(), before + 1);
      // Takes away this round's notice, so that the next round starts with no toast.
      toasts.dismissToast();
    }
  }
}

TEST_F(OpenConversationActionsThreads, UndoRestoresAndARefusedDeleteSaysSo) {
  display("c1");
  actions->deleteConversation();
  waitForCall(*conversationRepo, "delete c1");
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  auto notice = toasts.toastState().value();
  ASSERT_TRUE(notice);
  // The undo goes through the toast's own id, as a tap on its action would, rather than through a
  // method of the actions.
  EXPECT_TRUE(toasts.performAction(notice->id()));
  waitForCall(*conversationRepo, "undo c1");
  // The restored notice may come a moment after the "undo c1" call is recorded, so the test waits
  // for a notice before reading it.
  eventually(toasts.toastState(), [](const model::ToastNotice& n) { return n != nullptr; });
  EXPECT_EQ(toast()->message, "Conversation restored");
  EXPECT_EQ(toast()->icon, "check_circle");
  // Runs past the full window after the undo, so that anything still waiting on the clock can
  // finish before `settle`.
  clock->advanceBy(8000ms);
  settle();

  // Clears the restored toast and then has the repository refuse, so that the toast read below can
  // only come from the second deletion.
  toasts.dismissToast();
  conversationRepo->deleteAccepted = false;
  display("c2");
  actions->deleteConversation();
  settle();
  auto calls = conversationRepo->calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "delete c2"), 1);
  // The total over both deletions of this test. With no timer pending either, the refused one has
  // opened no undo window that could finalize later.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "finalize"), 1);
  EXPECT_EQ(clock->pendingTimers(), 0U);
  ASSERT_TRUE(toast().has_value()) << "a refused delete must not pass in silence";
  EXPECT_EQ(toast()->message, "Couldn\u2019t delete this chat. Try again.");
  EXPECT_EQ(toast()->icon, "alert_circle");
  // Nothing was deleted, so there is no "Undo" to offer.
  EXPECT_FALSE(toast()->actionLabel.has_value());
}

TEST_F(OpenConversationActionsThreads, RenameTrimsAndNeedsADisplayedConversationAndAName) {
  // At this point no chat is displayed or chosen, so the name has no conversation to go to.
  // Together with the blank name below it must leave neither a call nor a toast.
  actions->renameConversation("ignored");
  display("c1");
  actions->renameConversation("   ");
  settle();
  EXPECT_TRUE(conversationRepo->calls().empty());
  EXPECT_FALSE(toast().has_value());
  // Trimming covers the no-break space as well as plain spaces and tabs: what is stored is "x".
  actions->renameConversation("\u00a0 x \t");
  settle();
  EXPECT_EQ(conversationRepo->calls(), (std::vector<std::string>{"rename c1 [x]"}));
  EXPECT_EQ(toast()->message, "Renamed");
  EXPECT_EQ(toast()->icon, "check_circle");
}

TEST_F(OpenConversationActionsThreads, ARenameTheStoreRefusedSaysSoWithTheFailureIcon) {
  display("c1");
  // The call still reaches the repository; it is the refused answer that turns the toast into a
  // failure.
  conversationRepo->renameAccepted = false;
  actions->renameConversation("Trip");
  settle();
  EXPECT_EQ(conversationRepo->calls(), (std::vector<std::string>{"rename c1 [Trip]"}));
  EXPECT_EQ(toast()->message, "Couldn\u2019t rename this chat. Try again.");
  EXPECT_EQ(toast()->icon, "alert_circle");
}

TEST_F(OpenConversationActionsThreads, ARenameWhoseCallerWaitsForItHearsTheAnswerAndOnlyRenamedIsAToast) {
  display("c1");
  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted);
    toasts.dismissToast();
    conversationRepo->renameAccepted = accepted;
    // 0 means the callback has not run, 1 that the name was stored, 2 that it was refused, so a
    // callback that never came cannot pass for a refusal. It is atomic because the answer may
    // arrive on a pool thread.
    std::atomic<int> heard{0};
    actions->renameConversation("Trip", [&heard](bool stored) { heard = stored ? 1 : 2; });
    // Besides waiting for the answer, this keeps `heard` alive for as long as the task may call
    // the callback, which holds it by reference.
    settle();
    EXPECT_EQ(heard.load(), accepted ? 1 : 2);
    // A refusal is the caller's to show, where the person is.
    EXPECT_EQ(toast().has_value(), accepted);
    if (accepted) EXPECT_EQ(toast()->message, "Renamed");
  }
}

TEST_F(OpenConversationActionsThreads, OneTitleRegenerationAtATimeAndTheFlagAlwaysClears) {
  display("c1");
  // Holds the first regeneration inside its request, so the second call surely meets one in
  // progress. Without it the first might finish early and the second would rightly start a request
  // of its own.
  auto release = std::make_shared<platform::CompletableDeferred<bool>>();
  chatRepo->onRetitle = [release](const std::string&) -> std::optional<std::string> {
    release->await();
    return "Better";
  };
  actions->regenerateTitle();
  actions->regenerateTitle();
  // Read without waiting: the flag is set before `regenerateTitle` returns, which is what lets the
  // second call see it.
  EXPECT_TRUE(shown->state.value().rest().isGeneratingTitle);
  release->complete(true);
  settle();
  EXPECT_EQ(chatRepo->count("retitle c1"), 1);
  EXPECT_FALSE(shown->state.value().rest().isGeneratingTitle);
  EXPECT_EQ(conversationRepo->calls(), (std::vector<std::string>{"title c1 Better"}));
  EXPECT_EQ(toast()->message, "Title updated");

  toasts.dismissToast();
  // A request that throws takes another way out than one that returns a title, and the flag has to
  // be cleared there as well.
  chatRepo->onRetitle = [](const std::string&) -> std::optional<std::string> { throw platform::IoError("down"); };
  actions->regenerateTitle();
  settle();
  EXPECT_FALSE(shown->state.value().rest().isGeneratingTitle);
  EXPECT_EQ(toast()->message, OpenConversationActions::TITLE_FAILED);

  shown->state.update([](ChatUiState s) {
    s.editRest().isModelMissing = true;
    return s;
  });
  actions->regenerateTitle();
  settle();
  // Two in total: the held request and the one that threw. The dropped second call and the one
  // made while the model is missing add none.
  EXPECT_EQ(chatRepo->count("retitle c1"), 2);
}

// What a regeneration says, from the Chat menu: a new title stored, "Title updated"; none came
// (the request failed or gave none), that it failed; the title it already had, nothing.
TEST_F(OpenConversationActionsThreads, ARegeneratedTitleSaysHowItWent) {
  display("c1");
  const struct {
    const char* name;
    std::function<std::optional<std::string>(const std::string&)> retitle;
    // What the conversation repository answers when given the title; false stands for a title that
    // changed nothing.
    bool stored;
    std::optional<std::string> toast;
    std::optional<std::string> icon;
  } rows[] = {
      {"a new title", [](const std::string&) { return std::optional<std::string>("Better"); }, true,
       "Title updated", "check_circle"},
      {"no title", [](const std::string&) { return std::optional<std::string>(); }, true,
       "Couldn\u2019t make a new title for this chat. Try again.", "alert_circle"},
      {"a failed request", [](const std::string&) -> std::optional<std::string> { throw platform::IoError("down"); },
       true, "Couldn\u2019t make a new title for this chat. Try again.", "alert_circle"},
      {"the same title", [](const std::string&) { return std::optional<std::string>("Same"); }, false, std::nullopt,
       std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    toasts.dismissToast();
    chatRepo->onRetitle = row.retitle;
    conversationRepo->titleAccepted = row.stored;
    actions->regenerateTitle();
    settle();
    EXPECT_FALSE(shown->state.value().rest().isGeneratingTitle);
    // Compares optionals, so the row that expects silence is checked by the same line: no toast
    // equals an empty expectation.
    EXPECT_EQ(toast() ? std::optional(toast()->message) : std::nullopt, row.toast);
    EXPECT_EQ(toast() ? std::optional(toast()->icon) : std::nullopt, row.icon);
  }
}

TEST_F(OpenConversationActionsThreads, FailedLoadMoreToastsOnlyWhileTheSameScreenShows) {
  // With the epoch unchanged, the failure is reported to the screen that asked for the messages.
  chatRepo->onLoadMore = [] { throw platform::IoError("down"); };
  actions->loadMore();
  settle();
  EXPECT_EQ(toast()->message, "Could not load older messages. Try again.");
  EXPECT_EQ(toast()->icon, "alert_circle");
  toasts.dismissToast();

  auto release = std::make_shared<platform::CompletableDeferred<bool>>();
  chatRepo->onLoadMore = [release] {
    release->await();
    throw platform::IoError("down");
  };
  actions->loadMore();
  // The screen changes while the request is still held, so the failure arrives for a screen that
  // is gone. Releasing first would let the failure come in under the old epoch and show its toast.
  shown->epoch.fetch_add(1);
  release->complete(true);
  settle();
  EXPECT_FALSE(toast().has_value());
}

}  // namespace
}  // namespace vorla::sharedviewmodel::open_conversation_actions_test
