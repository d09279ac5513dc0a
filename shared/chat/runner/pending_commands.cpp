/*
 * Decides what happens to a command that was journaled but not confirmed, and carries it out. The
 * journal entry is read through `execution`; its action and age choose between delivery without
 * asking and an offer shown through the projection. A delivery that succeeds clears the offer,
 * notes the root write and refreshes the conversation, while one that fails reads the journal
 * again to see what can still be offered. Error handlers let cancellation through first and then
 * check the owner, so that a session that has lost its account does not change what is shown.
 */
#include "shared/chat/runner/pending_commands.hpp"

#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::chat {

namespace {

ChatCommandAction offeredAction(runner::RunnerPendingAction action) {
  using A = runner::RunnerPendingAction;
  switch (action) {
    case A::SUBMIT:
      return ChatCommandAction::SEND;
    case A::ACCEPT:
      return ChatCommandAction::ACCEPT;
    case A::DENY:
      return ChatCommandAction::DENY;
    case A::CANCEL:
      return ChatCommandAction::CANCEL;
    case A::RETRY:
      return ChatCommandAction::RETRY;
    // Creating a space has no counterpart among the chat actions, so these two leave the switch
    // and reach the throw.
    case A::CREATE_PERSONAL:
    case A::CREATE_FAMILY:
      break;
  }
  throw platform::IllegalStateError("Unexpected pending command");
}

// The waits of a delivery: one attempt at once, then the lost-connection waits.
const std::vector<std::chrono::milliseconds>& deliveryWaits() {
  // Built on the first call and shared afterwards. Later delays of 1 s and 3 s would give the
  // waits 0, 1 s and 3 s.
  static const std::vector<std::chrono::milliseconds> waits = [] {
    std::vector<std::chrono::milliseconds> all{std::chrono::milliseconds(0)};
    const auto& later = CommandRedelivery::REDELIVERY_DELAYS();
    all.insert(all.end(), later.begin(), later.end());
    return all;
  }();
  return waits;
}

}  // namespace

PendingCommands::PendingCommands(Collaborators collaborators) : c_(std::move(collaborators)) {
  if (!c_.newCommandId) c_.newCommandId = [] { return model::randomMessageId(); };
}

std::string PendingCommands::conversation() const {
  auto id = c_.projection->currentConversationId().value();
  if (!id) throw platform::IllegalArgumentError("Required value was null.");
  return *id;
}

// With a save time of 1,000,000, an entry still qualifies at 4,600,000 (age 3,600,000) and no
// longer at 4,600,001. An entry without a save time never qualifies, since its age is unknown.
bool PendingCommands::isRedeliverable(const runner::RunnerPendingCommand& entry) const {
  if (entry.action != runner::RunnerPendingAction::SUBMIT && entry.action != runner::RunnerPendingAction::RETRY) {
    return false;
  }
  if (!entry.savedAtMs) return false;
  // Unsigned: a time in the future wraps to a huge age, and no difference can overflow.
  const auto age = static_cast<std::uint64_t>(c_.nowMillis()) - static_cast<std::uint64_t>(*entry.savedAtMs);
  return age <= static_cast<std::uint64_t>(REDELIVERABLE_AGE_MS);
}

ChatCommandRecovery PendingCommands::recoveryOf(const runner::RunnerPendingCommand& entry) const {
  // With no conversation open the right side is empty and differs from any entry, so that case
  // throws too.
  if (std::optional(entry.conversationId) != c_.projection->currentConversationId().value()) {
    throw platform::IllegalStateError("Check failed.");
  }
  return {entry.conversationId, entry.commandId, offeredAction(entry.action), entry.text, entry.turnId};
}

void PendingCommands::restorePendingCommand() {
  const auto entry = c_.execution->pendingCommand(conversation());
  // Reading the journal may take a while, so the owner is checked between the read and the change
  // to the projection.
  c_.ownership->requireOwner();
  c_.projection->showCommandRecovery(entry ? std::optional(recoveryOf(*entry)) : std::nullopt);
}

bool PendingCommands::offerPendingCommand() {
  const auto entry = c_.execution->pendingCommand(conversation());
  c_.ownership->requireOwner();
  if (!entry) {
    c_.projection->showCommandRecovery(std::nullopt);
    return false;
  }
  // Nothing is shown or cleared here; the caller is expected to deliver, and `deliverPending`
  // clears an older offer once that succeeds.
  if (isRedeliverable(*entry)) return true;
  c_.projection->showCommandRecovery(recoveryOf(*entry));
  return false;
}

bool PendingCommands::redeliversItself(const std::string& conversationId) {
  const auto entry = c_.execution->pendingCommand(conversationId);
  return entry && isRedeliverable(*entry);
}

void PendingCommands::deliverPending() {
  const auto conversationId = conversation();
  const auto entry = c_.execution->pendingCommand(conversationId);
  if (!entry) return;
  // The shown reply turn is set aside during the delivery and put back on each way out that does
  // not reach `settled = true`.
  const auto shown = c_.projection->shownReplyTurnId();
  c_.projection->setShownReplyTurnId(std::nullopt);
  c_.sending.set(true);
  bool settled = false;
  // Runs on return and on exception alike. It refers to `shown` and `settled`, which must stay
  // declared before it. As it ends with the function, `sending` remains true through the closing
  // refresh as well.
  struct Restore {
    PendingCommands& self;
    const std::optional<std::string>& shown;
    const bool& settled;
    ~Restore() {
      self.c_.sending.set(false);
      if (!settled) self.c_.projection->setShownReplyTurnId(shown);
    }
  } restore{*this, shown, settled};

  std::optional<runner::RunnerCommandReceipt> receipt;
  try {
    receipt = c_.commandRedelivery->redeliver(conversationId, deliveryWaits(), nullptr);
  } catch (...) {
    platform::rethrowIfCancelled();
    c_.ownership->requireOwner();
    restorePendingCommand();
    const bool offered = c_.projection->commandRecovery().value().has_value();
    // The entry read at the start is used because the journal may no longer hold the command. The
    // text goes back to the composer only when no offer is shown, since an offer already carries
    // it.
    if (!offered && entry->action == runner::RunnerPendingAction::SUBMIT && entry->text &&
        !platform::isBlank(*entry->text)) {
      c_.projection->returnDraft(*entry->text);
    }
    return;
  }
  c_.ownership->requireOwner();
  c_.projection->showCommandRecovery(std::nullopt);
  // Set before the root note and the refresh: the command is confirmed by now, so a failure in
  // either must not bring the former reply turn back.
  settled = true;
  if (const auto page = c_.projection->lastPage().value()) c_.ownRootWrites->record(*page, receipt->rootRecordRevision);
  refreshAfterDelivery();
}

void PendingCommands::refreshAfterDelivery() {
  try {
    c_.reads->refresh(false, [] { return true; });
  } catch (...) {
    platform::rethrowIfCancelled();
    c_.ownership->requireOwner();
    // The runner has already confirmed the command, so only a refresh is offered and never a
    // second sending.
    recoverAfterFailure(true);
  }
}

void PendingCommands::offerRefresh() {
  // This offer has no journal entry behind it, hence the fresh command id and the absent text and
  // turn.
  c_.projection->showCommandRecovery(
      ChatCommandRecovery{conversation(), c_.newCommandId(), ChatCommandAction::REFRESH, std::nullopt, std::nullopt});
}

void PendingCommands::recoverAfterFailure(bool refreshOnly) {
  if (refreshOnly) {
    offerRefresh();
    return;
  }
  try {
    restorePendingCommand();
  } catch (...) {
    platform::rethrowIfCancelled();
    c_.ownership->requireOwner();
    // When the journal cannot be read either, it is unknown whether a command is still pending,
    // and a refresh is all that can be offered.
    offerRefresh();
  }
}

// Returns the failure for the caller to throw. A delivered command, or one that is offered again,
// keeps its original failure. If the journal no longer holds the command, the conversation is read
// and its reply observed to learn the outcome, and a failed SEND is then reported as a
// `ChatSendException`.
std::exception_ptr PendingCommands::failedRecovery(const ChatCommandRecovery& recovery, bool delivered,
                                                   std::exception_ptr failure) {
  c_.ownership->requireOwner();
  recoverAfterFailure(delivered);
  if (delivered) return failure;
  if (c_.projection->commandRecovery().value()) return failure;
  try {
    c_.reads->refresh(false, [] { return true; });
    c_.replyObserver->observeReply(false);
  } catch (...) {
    platform::rethrowIfCancelled();
    c_.ownership->requireOwner();
    recoverAfterFailure(true);
  }
  if (recovery.action == ChatCommandAction::SEND) return std::make_exception_ptr(ChatSendException(true));
  return failure;
}

}  // namespace vorla::chat
