/*
 * Runs a command recovery or a retry of a reply in two halves. The first checks the shown state,
 * marks the chat busy and launches; the second blocks on the repository in the scope and then
 * brings the state in line with the outcome. A command recovery carries the epoch read at its
 * start, so a late failure leaves a chat opened since then alone. A failed send that may be sent
 * anew gives its text back to the composer, or marks its row as failed when the composer is in
 * use.
 */
#include "shared/sharedviewmodel/chat/reply_recovery.hpp"

#include <algorithm>
#include <utility>

#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"

namespace vorla::sharedviewmodel {

ReplyRecovery::ReplyRecovery(std::shared_ptr<chat::IChatRepo> chatRepo, platform::Scope scope,
                             platform::StateStream<std::set<std::string>> submittedIds,
                             std::shared_ptr<ShownChat> shownChat, model::ToastManager& toasts)
    : chatRepo_(std::move(chatRepo)),
      scope_(std::move(scope)),
      submittedIds_(std::move(submittedIds)),
      shownChat_(std::move(shownChat)),
      toasts_(toasts) {}

void ReplyRecovery::recoverCommand(const chat::ChatCommandRecovery& recovery) {
  auto s = shownChat_->state.value();
  // Only the recovery the state holds now is run, and only once at a time; an outdated one is
  // ignored.
  if (s.rest().commandRecovery != recovery || s.rest().conversationId != recovery.conversationId ||
      s.rest().isRecoveringCommand)
    return;
  auto busy = s;
  busy.editRest().isRecoveringCommand = true;
  busy.editRest().commandRecoveryFailed = false;
  // Fails when the state changed since `s` was read, and then nothing is launched: two calls that
  // both passed the check above cannot both start.
  if (!shownChat_->state.compareAndSet(s, std::move(busy))) return;
  const std::int32_t g = shownChat_->epoch.load();
  scope_.launch([this, recovery, g] { runRecovery(recovery, g); });
}

void ReplyRecovery::runRecovery(const chat::ChatCommandRecovery& recovery, std::int32_t g) {
  struct ClearBusy {
    ShownChat& shown;
    const chat::ChatCommandRecovery& recovery;
    ~ClearBusy() {
      shown.state.update([&](ChatUiState s) {
        // A different recovery may have taken this one's place meanwhile, and its busy flag is not
        // this run's to clear. On a failure this runs after showRecoveryFailure, so the failure is
        // in the state before the busy flag drops.
        if (s.rest().commandRecovery == recovery) s.editRest().isRecoveringCommand = false;
        return s;
      });
    }
  } clear{*shownChat_, recovery};
  try {
    chatRepo_->recoverCommand(recovery);
  } catch (...) {
    auto failure = std::current_exception();
    if (!platform::isOrdinaryFailure(failure)) throw;
    showRecoveryFailure(recovery, failure, g);
  }
}

void ReplyRecovery::showRecoveryFailure(const chat::ChatCommandRecovery& recovery, const std::exception_ptr& failure,
                                        std::int32_t g) {
  bool canRetryAsNew = false;
  if (recovery.action == chat::ChatCommandAction::SEND) {
    try {
      // Rethrown only to read the typed error; any other type leaves `canRetryAsNew` false.
      std::rethrow_exception(failure);
    } catch (const chat::ChatSendException& error) {
      canRetryAsNew = error.canRetryAsNew();
    } catch (...) {
    }
  }
  std::optional<std::string> sentId;
  if (canRetryAsNew && recovery.turnId) sentId = chatRepo_->sentMessageId(recovery.conversationId, *recovery.turnId);
  auto submitted = submittedIds_.value();
  // Only the user's own rows can match. The sent message's id decides when it is known; without
  // it, each own row with the same text counts.
  auto isFailedRow = [&](const model::ChatMessage& row) {
    bool ours = row.id.starts_with("local-") || submitted.contains(row.id);
    if (!ours) return false;
    return sentId ? row.id == *sentId : row.text == recovery.text;
  };
  auto& epoch = shownChat_->epoch;
  shownChat_->state.update([&](ChatUiState d) {
    if (epoch.load() != g || d.rest().conversationId != recovery.conversationId) return d;
    if (canRetryAsNew) {
      auto rows = d.rest().messages.toVector();
      // The text goes back only into an empty composer, and its row leaves the list so the message
      // is not there twice. A draft or attachment already there is kept, and the row stays, marked
      // as failed.
      if (d.inputText.empty() && d.rest().pendingAttachments.empty()) {
        std::erase_if(rows, isFailedRow);
        d.inputText = recovery.text.value_or("");
        // The cursor goes to the end, counted in UTF-16 units: "Hi 😀" is 7 bytes but puts it at 5.
        d.inputCursor = static_cast<std::int32_t>(platform::utf16Length(d.inputText));
      } else {
        for (auto& row : rows) {
          if (isFailedRow(row)) row.deliveryFailed = true;
        }
      }
      if (!(d.rest().messages == rows)) d.editRest().messages = std::move(rows);
    } else if (d.rest().commandRecovery == recovery) {
      d.editRest().commandRecoveryFailed = true;
    }
    return d;
  });
  if (epoch.load() != g) return;
  // While the recovery is still in the state no toast is added; the toast is for a failure whose
  // recovery is gone from there.
  if (shownChat_->state.value().rest().commandRecovery == recovery) return;
  auto text = ChatFailureMessages::userMessage(failure).value_or(canRetryAsNew ? NOT_SENT : NOT_COMPLETED);
  toasts_.showToast(text, "alert_circle");
}

void ReplyRecovery::retryReply(const std::string& messageId) {
  auto f = shownChat_->state.value();
  auto row = std::find_if(f.rest().messages.begin(), f.rest().messages.end(),
                          [&](const model::ChatMessage& m) { return m.id == messageId; });
  if (row == f.rest().messages.end()) return;
  auto kind = row->replyRecoveryKind();
  // Only the one reply the state names as recoverable can be retried, and only if its kind calls
  // for TRY_AGAIN; a reply under way or a model missing or loading refuses it.
  if (f.rest().agentConversation || f.rest().recoverableMessageId != messageId || !kind ||
      model::action(*kind) != model::ReplyRecoveryAction::TRY_AGAIN || f.rest().isResponding ||
      f.rest().isModelMissing || f.rest().isModelLoading) {
    return;
  }
  auto asked = std::make_shared<AskedReply>(*shownChat_);
  shownChat_->state.update([](ChatUiState s) {
    // Cleared in the same update that raises `isResponding`, so a second tap on the same reply
    // fails the check above.
    s.editRest().recoverableMessageId.reset();
    s.editRest().responseAnchorMessageId.reset();
    s.editRest().isResponding = true;
    return s;
  });
  // Dispatched on the view model's pool: the repository call must not begin on the caller's
  // (user interface) thread.
  scope_.launch([this, messageId, conversationId = f.rest().conversationId, asked = std::move(asked)] {
    runRetry(messageId, conversationId, *asked);
  });
}

void ReplyRecovery::runRetry(const std::string& messageId, const std::optional<std::string>& conversationId,
                             AskedReply& asked) {
  std::exception_ptr passOn;
  try {
    chatRepo_->retryGeneration(messageId);
    asked.done();
  } catch (const chat::ChatSendException&) {
    asked.done();
    auto text = ChatFailureMessages::userMessageOrDefault(std::current_exception());
    shownChat_->state.update([&](ChatUiState s) {
      // The failure text belongs to the conversation the retry was asked in, so it is not shown in
      // another one.
      if (s.rest().conversationId == conversationId) s.editRest().sendFailure = text;
      return s;
    });
  } catch (...) {
    asked.done();
    // Held back instead of thrown at once, so that the state is put right below before the failure
    // passes on. A cancellation does not wait for that.
    passOn = std::current_exception();
    if (!platform::isOrdinaryFailure(passOn)) throw;
  }
  // Also after a failure other than a send failure (which then passes on): the chat must not
  // stay responding.
  if (chatRepo_->isReplyActive()) {
    if (passOn) std::rethrow_exception(passOn);
    return;
  }
  shownChat_->state.update([&](ChatUiState s) {
    // Worked out anew from the rows, since the retry cleared it: a reply that can still be
    // recovered is offered again.
    s.editRest().recoverableMessageId = recoverableReplyId(s.rest().messages);
    s.editRest().isResponding = false;
    return s;
  });
  if (passOn) std::rethrow_exception(passOn);
}

}  // namespace vorla::sharedviewmodel
