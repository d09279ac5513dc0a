/*
 * Runs the chat's reply actions (command recovery, retry, rating, reporting and shared-reply
 * review) against in-memory repositories. The fixture builds the three action objects over one
 * shared chat state, one scope and one toast manager. A test puts rows and cards into that state,
 * starts an action, waits for the scope's tasks to end, then checks the repository calls, the
 * state and the toast. Where timing matters, a deferred value holds the repository call open so
 * that a second action or a check falls within it. State, toasts and recorded calls carry over
 * between the steps of a test, so later steps reset what would mislead them.
 */
#include "shared/sharedviewmodel/chat/reply_recovery.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"
#include "shared/sharedviewmodel/chat/response_reviews.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_stand_ins.hpp"

namespace vorla::sharedviewmodel::reply_recovery_test {
namespace {

using namespace std::chrono_literals;
using testing::FakeChatRepo;

// With the defaults this is a plain row with no finish reason; tests of failed replies pass one,
// since the actions tell replies apart by it.
model::ChatMessage row(const std::string& id, const std::string& text = "",
                       std::optional<model::GenerationFinishReason> finish = std::nullopt) {
  model::ChatMessage message;
  message.id = id;
  message.text = text;
  message.replyFinishReason = finish;
  return message;
}

// The conversation is fixed to "c1", the same id that show() puts into the state, so a card built
// here belongs to the chat on screen. The default text mixes a two-byte letter and an emoji so
// that caret counting is put to the test.
chat::ChatCommandRecovery recovery(chat::ChatCommandAction action = chat::ChatCommandAction::SEND,
                                   std::optional<std::string> text = "hé 👋",
                                   std::optional<std::string> turnId = std::nullopt) {
  return chat::ChatCommandRecovery{"c1", "cmd1", action, std::move(text), std::move(turnId)};
}

// The last constructor argument carries `excluded`, which decides below whether ACCEPT is let
// through.
chat::SharedReplyReview review(bool excluded, std::optional<std::string> text = "reply") {
  return chat::SharedReplyReview("c1", "t1", "u1", 1, std::move(text), "sha", {}, false, excluded);
}

// Feedback kept in memory; each call may be given a failure by the test.
class FakeFeedbackRepo final : public chat::IResponseFeedbackRepo {
 public:
  // Both hooks run on the task's thread and outside the mutex, so a hook may block without holding
  // up calls(). Set them while no task is running, as they are read without a lock.
  std::function<void()> onRate;
  std::function<std::optional<model::ResponseReportContext>(const std::string&)> onContext;

  std::optional<model::ChatMessage> getMessage(const std::string&, const std::string&) override { return std::nullopt; }
  void markResponseReported(const model::ResponseReportContext&, model::ResponseReportReason,
                            const std::optional<std::string>&, const std::string&, const std::string&) override {}
  void rate(const std::string& conversationId, const std::string& messageId, model::HumanRatingValue value) override {
    // Recorded before the hook runs, so a call that then throws is still counted.
    record("rate " + conversationId + " " + messageId + (value == model::HumanRatingValue::UP ? " UP" : " DOWN"));
    if (onRate) onRate();
  }
  std::optional<model::ResponseReportContext> responseReportContext(const std::string& conversationId,
                                                                    const std::string& messageId) override {
    record("context " + conversationId + " " + messageId);
    if (onContext) return onContext(messageId);
    // Without a hook the context echoes the ids it was asked for, which lets a test tell whose
    // report opened.
    return model::ResponseReportContext{conversationId, messageId, "q", "a"};
  }
  // Returns a copy under the lock, since pool tasks may be adding calls while the test reads.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Every action's task runs on the pool beside the test.
class ReplyActionsThreads : public ::testing::Test {
 protected:
  // The members these objects take are built by their own initializers before this body runs. The
  // log callback writes to the fixture from a pool task, hence its lock.
  ReplyActionsThreads() {
    recoveryActions = std::make_unique<ReplyRecovery>(chatRepo, scope, submitted.asStateStream(), shown, toasts);
    reviews = std::make_unique<ResponseReviews>(feedback, scope, shown, toasts);
    shared = std::make_unique<SharedReplyReviews>(chatRepo, scope, shown, [this](const std::string& line) {
      std::lock_guard lock(logMutex);
      logLines.push_back(line);
    });
  }
  // Tasks use the fixture's members, so they must have ended before any member is destroyed.
  // Cancelling first keeps the join from waiting for work that nobody will finish.
  ~ReplyActionsThreads() override {
    scope.cancel();
    scope.join();
  }

  // Sets the conversation and rows and leaves all other fields as they were, so flags from an
  // earlier step stay unless `more` resets them. The update may run the change again, so rows are
  // copied, not moved, and `more` should do nothing but set fields.
  void show(std::vector<model::ChatMessage> rows, std::function<void(ChatUiState&)> more = nullptr) {
    shown->state.update([&](ChatUiState s) {
      s.editRest().conversationId = "c1";
      s.editRest().messages = rows;
      if (more) more(s);
      return s;
    });
  }
  // Waits for the running tasks without cancelling them, and the scope takes new tasks afterwards.
  // The time limit turns a hung task into a failure.
  void settle() { platform::withTimeout(10s, [&] { scope.join(); }); }
  // Gives "message | icon", or nullopt when no toast shows. The toast is not cleared by reading
  // it, so a test with several steps dismisses it in between.
  std::optional<std::string> toast() const {
    auto notice = toasts.toastState().value();
    if (!notice) return std::nullopt;
    return notice->content().message + " | " + notice->content().icon;
  }

  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<FakeChatRepo> chatRepo = std::make_shared<FakeChatRepo>();
  std::shared_ptr<FakeFeedbackRepo> feedback = std::make_shared<FakeFeedbackRepo>();
  platform::MutableStateStream<std::set<std::string>> submitted{{}};
  std::shared_ptr<ShownChat> shown = std::make_shared<ShownChat>();
  model::ToastManager toasts;
  std::mutex logMutex;
  std::vector<std::string> logLines;
  std::unique_ptr<ReplyRecovery> recoveryActions;
  std::unique_ptr<ResponseReviews> reviews;
  std::unique_ptr<SharedReplyReviews> shared;
};

TEST_F(ReplyActionsThreads, TwoQuickRecoveriesStartOneTaskAndTheBusyFlagClears) {
  auto card = recovery(chat::ChatCommandAction::RETRY);
  show({}, [&](ChatUiState& s) { s.editRest().commandRecovery = card; });
  // Holds the first recovery inside the repository, so the second call surely comes while the
  // first is still running and the busy flag can be read without a race.
  auto release = std::make_shared<platform::CompletableDeferred<bool>>();
  chatRepo->onRecoverCommand = [release](const chat::ChatCommandRecovery&) { release->await(); };
  recoveryActions->recoverCommand(card);
  recoveryActions->recoverCommand(card);
  EXPECT_TRUE(shown->state.value().rest().isRecoveringCommand);
  release->complete(true);
  settle();
  EXPECT_EQ(chatRepo->count("recover cmd1"), 1);
  EXPECT_FALSE(shown->state.value().rest().isRecoveringCommand);
  // A card that no longer shows, or shows for another conversation, is not acted on.
  recoveryActions->recoverCommand(recovery(chat::ChatCommandAction::DENY));
  settle();
  // The DENY card has the ids of the RETRY card and differs in its action alone, so matching ids
  // are not enough; the count stays at the one earlier call.
  EXPECT_EQ(chatRepo->calls().size(), 1U);
}

TEST_F(ReplyActionsThreads, SendThatMayGoAgainReturnsToAnEmptyComposerOrMarksTheRow) {
  auto card = recovery();
  chatRepo->onRecoverCommand = [this](const chat::ChatCommandRecovery&) {
    // The runner answered: the card is gone, the message was not taken.
    shown->state.update([](ChatUiState s) {
      s.editRest().commandRecovery.reset();
      return s;
    });
    throw chat::ChatSendException(true);
  };
  submitted.set({"sent-1"});
  // Each row tests one part of the match. "m0" has the card's text but no local id, "sent-1" is
  // among the submitted ids but has other text, and "local-6" is local with other text. With no
  // turn id on the card, "local-5" is the one to go, and its text returns to the composer.
  auto rows = [] {
    return std::vector<model::ChatMessage>{row("m0", "hé 👋"), row("local-5", "hé 👋"), row("sent-1", "other"),
                                           row("local-6", "other")};
  };
  show(rows(), [&](ChatUiState& s) { s.editRest().commandRecovery = card; });
  recoveryActions->recoverCommand(card);
  settle();
  auto state = shown->state.value();
  std::vector<std::string> ids;
  for (const auto& r : state.rest().messages) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"m0", "sent-1", "local-6"}));
  EXPECT_EQ(state.inputText, "hé 👋");
  // Counted in UTF-16 units: h, é and the space are one each and the emoji is two, which makes 5.
  // The UTF-8 byte length would be 8.
  EXPECT_EQ(state.inputCursor, 5);
  EXPECT_EQ(toast(), std::string(ReplyRecovery::NOT_SENT) + " | alert_circle");

  // With text typed, the row matched by its sent id stays, marked.
  toasts.dismissToast();
  // This card has a turn id, and the repository answers with "sent-1" for it. That id picks the
  // row even though its text is "other", while "m0" and "local-5", which do carry the card's text,
  // stay unmarked. Typed text must not be overwritten, so the row stays in the list.
  chatRepo->nextSentId = "sent-1";
  auto withTurn = recovery(chat::ChatCommandAction::SEND, "hé 👋", "turn-1");
  show(rows(), [&](ChatUiState& s) {
    s.editRest().commandRecovery = withTurn;
    s.editRest().isRecoveringCommand = false;
    s.inputText = "typed";
  });
  recoveryActions->recoverCommand(withTurn);
  settle();
  state = shown->state.value();
  ASSERT_EQ(state.rest().messages.size(), 4U);
  EXPECT_FALSE(state.rest().messages[0].deliveryFailed);
  EXPECT_FALSE(state.rest().messages[1].deliveryFailed);
  EXPECT_TRUE(state.rest().messages[2].deliveryFailed);
  EXPECT_EQ(state.inputText, "typed");
}

TEST_F(ReplyActionsThreads, FailureShowsOnTheCardWhileItShowsElseAsAToast) {
  auto card = recovery(chat::ChatCommandAction::ACCEPT);
  // The card is still in the state when this failure arrives, so the failure belongs on the card
  // and no toast may repeat it.
  chatRepo->onRecoverCommand = [](const chat::ChatCommandRecovery&) { throw platform::IoError("down"); };
  show({}, [&](ChatUiState& s) { s.editRest().commandRecovery = card; });
  recoveryActions->recoverCommand(card);
  settle();
  EXPECT_TRUE(shown->state.value().rest().commandRecoveryFailed);
  EXPECT_FALSE(shown->state.value().rest().isRecoveringCommand);
  EXPECT_FALSE(toast().has_value());

  // Here the card is taken away before the failure arrives, leaving a toast as the place to show
  // it.
  chatRepo->onRecoverCommand = [this](const chat::ChatCommandRecovery&) {
    shown->state.update([](ChatUiState s) {
      s.editRest().commandRecovery.reset();
      return s;
    });
    throw platform::IoError("down");
  };
  // The state is not set up again: a card already marked as failed can be tried once more.
  recoveryActions->recoverCommand(card);
  settle();
  EXPECT_EQ(toast(), "Action could not be completed. | alert_circle");

  // After a switch to another conversation nothing changes and nothing shows.
  toasts.dismissToast();
  // The first step marked the card as failed and show() keeps that flag, so it is cleared here;
  // otherwise the check below could see the old value.
  show({}, [&](ChatUiState& s) {
    s.editRest().commandRecovery = card;
    s.editRest().commandRecoveryFailed = false;
  });
  chatRepo->onRecoverCommand = [this](const chat::ChatCommandRecovery&) {
    // A switch is both a new epoch and a new conversation id. The card itself stays in the state,
    // so its presence alone must not be enough for the failure to be written to it.
    shown->epoch.fetch_add(1);
    shown->state.update([](ChatUiState s) {
      s.editRest().conversationId = "c2";
      return s;
    });
    throw platform::IoError("down");
  };
  recoveryActions->recoverCommand(card);
  settle();
  EXPECT_FALSE(shown->state.value().rest().commandRecoveryFailed);
  EXPECT_FALSE(toast().has_value());
}

TEST_F(ReplyActionsThreads, RetryReplyOnlyForTheRecoverableFailedReply) {
  auto failed = row("a1", "", model::GenerationFinishReason::PROVIDER_FAILURE);
  auto stopped = row("a2", "", model::GenerationFinishReason::MANUAL_STOP);
  auto limited = row("a3", "", model::GenerationFinishReason::CONTEXT_LIMIT);
  struct Case {
    const char* name;
    model::ChatMessage row;
    std::optional<std::string> recoverable;
    bool agent;
  };
  // Each case must be turned down: a failed reply that is not the recoverable one, two finish
  // reasons that do not allow a retry even on the recoverable row, an agent conversation, and an
  // id with no row.
  for (const auto& c : std::vector<Case>{{"not the recoverable one", failed, "other", false},
                                         {"continue", stopped, "a2", false},
                                         {"none", limited, "a3", false},
                                         {"agent conversation", failed, "a1", true},
                                         {"unknown row", row("x"), "a1", false}}) {
    show({c.row}, [&](ChatUiState& s) {
      s.editRest().recoverableMessageId = c.recoverable;
      if (c.agent) s.editRest().agentConversation = AgentConversation{"link", std::nullopt, "icon"};
    });
    recoveryActions->retryReply(c.row.id == "x" ? "missing" : c.row.id);
    // Read before settle(), so a flag raised by the call itself would be caught even if a task
    // cleared it later.
    EXPECT_FALSE(shown->state.value().rest().isResponding) << c.name;
  }
  settle();
  EXPECT_TRUE(chatRepo->calls().empty());

  chatRepo->onRetryGeneration = [](const std::string&) { throw chat::ChatSendException(false); };
  show({failed}, [&](ChatUiState& s) {
    s.editRest().recoverableMessageId = "a1";
    // The table above set an agent conversation, and show() would keep it and block this retry.
    s.editRest().agentConversation.reset();
  });
  recoveryActions->retryReply("a1");
  settle();
  auto state = shown->state.value();
  EXPECT_EQ(chatRepo->count("retry a1"), 1);
  EXPECT_EQ(state.rest().sendFailure,
            ChatFailureMessages::userMessageOrDefault(std::make_exception_ptr(chat::ChatSendException(false))));
  EXPECT_FALSE(state.rest().isResponding);
  // The reply stays recoverable after a failed retry, which is what lets the next retryReply("a1")
  // reach the repository again.
  EXPECT_EQ(state.rest().recoverableMessageId, "a1");

  // Another failure still leaves the chat not responding.
  chatRepo->onRetryGeneration = [](const std::string&) { throw platform::IoError("down"); };
  recoveryActions->retryReply("a1");
  settle();
  EXPECT_FALSE(shown->state.value().rest().isResponding);
  EXPECT_EQ(chatRepo->count("retry a1"), 2);
}

TEST_F(ReplyActionsThreads, RatingsSayWhyTheyFailed) {
  show({row("a1")});
  // An id with no row on screen must not reach the repository.
  reviews->rateResponse("missing", model::HumanRatingValue::UP);
  settle();
  EXPECT_TRUE(feedback->calls().empty());
  struct Case {
    std::function<void()> failure;
    std::optional<std::string> toast;
  };
  // A null failure leaves the hook empty, so the rating succeeds and no toast shows. A reply that
  // is gone gets its own message, as trying again would not help there; other errors invite
  // another try.
  for (const auto& c : std::vector<Case>{
           {nullptr, std::nullopt},
           {[] { throw chat::ResponseUnavailableException(); }, "This reply can no longer be rated. | alert_circle"},
           {[] { throw platform::IoError("down"); }, "Couldn’t save your rating. Try again. | alert_circle"}}) {
    toasts.dismissToast();
    feedback->onRate = c.failure;
    reviews->rateResponse("a1", model::HumanRatingValue::UP);
    settle();
    EXPECT_EQ(toast(), c.toast);
  }
  EXPECT_EQ(feedback->calls().back(), "rate c1 a1 UP");
}

TEST_F(ReplyActionsThreads, OnlyTheNewestReportRequestShows) {
  show({row("a1"), row("a2")});
  auto release = std::make_shared<platform::CompletableDeferred<bool>>();
  feedback->onContext = [release](const std::string& messageId) -> std::optional<model::ResponseReportContext> {
    // Keeps the older request waiting, so it answers after the newer one.
    if (messageId == "a1") release->await();
    return model::ResponseReportContext{"c1", messageId, "q", "a"};
  };
  reviews->prepareResponseReport("a1");
  reviews->prepareResponseReport("a2");
  // The release must come after "a2" shows. Then "a1" is certain to answer last, and a result
  // written without checking for a newer request would replace "a2" and fail the test.
  platform::withTimeout(10s, [&] {
    while (!shown->state.value().rest().responseReportContext) platform::delay(1ms);
  });
  release->complete(true);
  settle();
  EXPECT_EQ(shown->state.value().rest().responseReportContext->messageId, "a2");
  EXPECT_EQ(reviews->reportRequests(), 2);
}

TEST_F(ReplyActionsThreads, FailedReplyIsRatedDownBeforeItsReportOpens) {
  // "a1" was stopped by hand and does not count as failed, so it is neither rated nor reported;
  // "a2" failed at the provider and is both.
  show({row("a1", "", model::GenerationFinishReason::MANUAL_STOP),
        row("a2", "", model::GenerationFinishReason::PROVIDER_FAILURE)});
  reviews->reportFailedReply("a1");
  settle();
  EXPECT_TRUE(feedback->calls().empty());
  reviews->reportFailedReply("a2");
  settle();
  // The list is compared in order: the rating has to be made before the context is fetched.
  EXPECT_EQ(feedback->calls(), (std::vector<std::string>{"rate c1 a2 DOWN", "context c1 a2"}));
  EXPECT_EQ(shown->state.value().rest().responseReportContext->messageId, "a2");

  // With true the rating throws; with false it succeeds but there is no context to report. Both
  // end in the same toast about the report, not the one rateResponse shows for a failed rating.
  for (bool rateFails : {true, false}) {
    toasts.dismissToast();
    feedback->onRate = rateFails ? std::function<void()>([] { throw platform::IoError("down"); }) : nullptr;
    feedback->onContext = [](const std::string&) { return std::optional<model::ResponseReportContext>(); };
    reviews->reportFailedReply("a2");
    settle();
    EXPECT_EQ(toast(), "Couldn’t open a report for this reply. Try again. | alert_circle") << rateFails;
  }
}

TEST_F(ReplyActionsThreads, SharedReplyReviewChecksTheActionAndShowsItsFailure) {
  auto excluded = review(true);
  show({}, [&](ChatUiState& s) { s.editRest().sharedReview = excluded; });
  // An excluded review cannot be accepted: no call goes out and the submitting flag stays down.
  // CANCEL and DENY on the same review do go through.
  shared->reviewSharedReply(excluded, chat::SharedReplyAction::ACCEPT);
  settle();
  EXPECT_TRUE(chatRepo->calls().empty());
  EXPECT_FALSE(shown->state.value().rest().isReviewSubmitting);
  shared->reviewSharedReply(excluded, chat::SharedReplyAction::CANCEL);
  settle();
  EXPECT_EQ(chatRepo->calls(), (std::vector<std::string>{"review CANCEL"}));

  // The first DENY is held in the repository while the second is made, so the second must be
  // dropped because of the submitting flag.
  auto release = std::make_shared<platform::CompletableDeferred<bool>>();
  chatRepo->onReviewSharedReply = [release](const chat::SharedReplyReview&, chat::SharedReplyAction) {
    release->await();
    throw platform::IoError("down");
  };
  shared->reviewSharedReply(excluded, chat::SharedReplyAction::DENY);
  shared->reviewSharedReply(excluded, chat::SharedReplyAction::DENY);
  EXPECT_TRUE(shown->state.value().rest().isReviewSubmitting);
  release->complete(true);
  settle();
  auto state = shown->state.value();
  EXPECT_EQ(chatRepo->count("review DENY"), 1);
  EXPECT_FALSE(state.rest().isReviewSubmitting);
  EXPECT_EQ(state.rest().reviewError, "Could not confirm this review. Check the connection and try again.");
  std::lock_guard lock(logMutex);
  // One line for the whole test: the refused ACCEPT, the successful CANCEL and the dropped second
  // DENY log nothing.
  ASSERT_EQ(logLines.size(), 1U);
  EXPECT_NE(logLines[0].find("step=review"), std::string::npos) << logLines[0];
}

}  // namespace
}  // namespace vorla::sharedviewmodel::reply_recovery_test
