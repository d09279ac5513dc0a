// The command journal's commands: each one is built, journaled before anything is sent, bound
// to the caller's runner connection, sent, and then cleared or kept for a second delivery.
#include <algorithm>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/client/runner_command_journal.hpp"
#include "shared/runner/client/requirements.hpp"

namespace vorla::runner {

namespace {

using client_detail::require;
using client_detail::requireNotNull;

// Called once when a command is built. A second delivery reads the stored command and so repeats
// the same ids.
std::string freshId() { return model::randomUuid(model::defaultRandomSource()); }

}  // namespace

// Only this exact code counts. An authorization failure with another code, or with none, does not
// clear the command through this test.
bool RunnerCommandJournal::refusedForGood(const RunnerClientException& failure) {
  return failure.failure() == RunnerClientFailure::AUTHORIZATION && failure.code() == std::optional<std::string>("not_authorized");
}

// Decides whether a failed command leaves the journal. The listed failures clear every action; a
// RETRY is also cleared by any other failure unless `isUnavailable` holds for it. A SUBMIT that
// fails outside the list therefore stays stored for `retry`.
bool RunnerCommandJournal::clearsAfter(const RunnerPendingCommand& command, RunnerClientFailure failure) {
  if (CLEARING_FAILURES().count(failure)) return true;
  return command.action == RunnerPendingAction::RETRY && !isUnavailable(failure);
}

// Both scopes share the one create slot, so a pending personal create blocks a family create for
// the same identity until it is resolved. The revision stays at its default, as
// `requireValidCommand` accepts only 0 for a create.
RunnerCommandResult RunnerCommandJournal::create(const RunnerConnectionIdentity& identity,
                                                 RunnerConversationScope scope) {
  RunnerPendingCommand command;
  command.action = scope == RunnerConversationScope::PERSONAL ? RunnerPendingAction::CREATE_PERSONAL
                                                              : RunnerPendingAction::CREATE_FAMILY;
  command.conversationId = freshId();
  command.commandId = freshId();
  return execute(identity, std::string(CREATE_SLOT), command);
}

// All argument checks run before a command exists, so a rejected call leaves neither a stored
// command nor held parts.
RunnerCommandResult RunnerCommandJournal::submit(const RunnerConnectionIdentity& identity,
                                                 const std::string& conversationId, std::int64_t revision,
                                                 const std::string& text, const std::string& turnId,
                                                 const std::vector<RunnerAttachment>& attachments,
                                                 const std::vector<std::string>& mentionedConnectors,
                                                 const std::vector<std::string>& noteIds,
                                                 const std::optional<model::AnsweredNotePart>& answering,
                                                 const std::vector<RunnerStoredMention>& mentions) {
  requireSendableAttachments(text, attachments);
  for (const auto& noteId : noteIds) model::requireCanonicalUuid(noteId);
  require(noteIds.size() <= RunnerUserContext::MAX_NOTE_IDS);
  // Compares each id with those after it, so a list such as a, b, a fails at its first element.
  // The size check above keeps this quadratic search small.
  for (std::size_t i = 0; i < noteIds.size(); ++i) {
    require(std::find(noteIds.begin() + static_cast<std::ptrdiff_t>(i) + 1, noteIds.end(), noteIds[i]) ==
            noteIds.end());
  }
  // An answer must belong to one of the passed notes; with an empty `noteIds`, any `answering` is
  // rejected.
  require(!answering || std::find(noteIds.begin(), noteIds.end(), answering->noteId()) != noteIds.end());

  RunnerPendingCommand command;
  command.action = RunnerPendingAction::SUBMIT;
  command.conversationId = conversationId;
  command.commandId = freshId();
  command.expectedRevision = revision;
  command.text = text;
  command.turnId = turnId;
  // Only the number of attachments goes into the stored command. `read` and `dispatch` compare it
  // with the parts held in memory to notice that the attachments are gone.
  command.attachmentCount = static_cast<std::int32_t>(attachments.size());
  command.savedAtMs = now_();
  HeldParts held{attachments, mentionedConnectors, mentions, noteIds, answering};
  return execute(identity, conversationId, command, held);
}

// Builds a new RETRY command for a turn, with its own command id. `retry`, in contrast, delivers
// again whatever command is already pending.
RunnerCommandResult RunnerCommandJournal::retryTurn(const RunnerConnectionIdentity& identity,
                                                    const std::string& conversationId, const std::string& turnId,
                                                    std::int64_t revision) {
  RunnerPendingCommand command;
  command.action = RunnerPendingAction::RETRY;
  command.conversationId = conversationId;
  command.commandId = freshId();
  command.expectedRevision = revision;
  command.turnId = turnId;
  command.savedAtMs = now_();
  return execute(identity, conversationId, command);
}

RunnerCommandResult RunnerCommandJournal::review(const RunnerConnectionIdentity& identity,
                                                 const std::string& conversationId, const RunnerTurnView& turn,
                                                 RunnerPendingAction action) {
  require(action == RunnerPendingAction::ACCEPT || action == RunnerPendingAction::DENY ||
          action == RunnerPendingAction::CANCEL);
  // Accepting and denying are reserved for the turn's author while the turn awaits review. A
  // cancel is held to neither condition here.
  if (action != RunnerPendingAction::CANCEL) {
    require(turn.authorId == identity.accountId && turn.status == RunnerTurnStatus::AWAITING_REVIEW);
  }
  // Checked before anything is built: an accept names the draft by its hash, and
  // `requireValidCommand` refuses one without it.
  if (action == RunnerPendingAction::ACCEPT) requireNotNull(turn.draftSha256);

  RunnerPendingCommand command;
  command.action = action;
  command.conversationId = conversationId;
  command.commandId = freshId();
  command.expectedRevision = turn.revision;
  command.turnId = turn.id;
  if (action == RunnerPendingAction::ACCEPT) command.draftSha256 = turn.draftSha256;
  return execute(identity, conversationId, command);
}

// Delivers the stored command again under its original command id. A given `expectedCommandId`
// makes the call fail when the slot is empty or holds a different command by now.
RunnerCommandResult RunnerCommandJournal::retry(const RunnerConnectionIdentity& identity,
                                                const std::string& conversationId,
                                                const std::optional<std::string>& expectedCommandId) {
  model::requireCanonicalUuid(conversationId);
  if (expectedCommandId) model::requireCanonicalUuid(*expectedCommandId);
  return execute(identity, conversationId, std::nullopt, HeldParts{}, expectedCommandId);
}

RunnerCommandResult RunnerCommandJournal::retryCreate(const RunnerConnectionIdentity& identity) {
  return execute(identity, std::string(CREATE_SLOT), std::nullopt);
}

// Common path of all commands: mark the key as in flight, read or store the command under the
// lock, send it, clear it, unmark. An empty `command` means that the pending one is to be
// delivered again.
RunnerCommandResult RunnerCommandJournal::execute(const RunnerConnectionIdentity& identity, const std::string& slot,
                                                  const std::optional<RunnerPendingCommand>& command,
                                                  const HeldParts& held,
                                                  const std::optional<std::string>& expectedCommandId) {
  if (command) requireValidCommand(*command);
  // Without a new command the held parts must carry no attachments; those of a redelivery are
  // looked up in `heldParts_` by `dispatch`.
  require(held.attachments.size() == static_cast<std::size_t>(command ? command->attachmentCount : 0));
  const std::string key = pendingKey(identity, slot);

  mutex_.withLock([&] {
    // A second call for the same key fails at once and does not wait. It throws before `unmark`
    // exists, so it cannot remove the first call's mark.
    if (!inFlightKeys_.insert(key).second) throw platform::IllegalStateError("Command already in flight");
  });
  // Marked before the command is saved, so `undelivered` does not report a command that is just
  // being sent for the first time.
  inFlightSlots_.update([&](const std::set<std::string>& slots) {
    auto next = slots;
    next.insert(slot);
    return next;
  });
  // Runs on every way out, also for a cancelled caller: the key must never stay marked.
  const auto unmark = [&] {
    platform::withNonCancellable([&] { mutex_.withLock([&] { inFlightKeys_.erase(key); }); });
    inFlightSlots_.update([&](const std::set<std::string>& slots) {
      auto next = slots;
      next.erase(slot);
      return next;
    });
  };

  std::optional<RunnerCommandResult> outcome;
  try {
    auto [sent, result] = client_->withConnection([&](const RunnerConnectionIdentity& bound, RunnerClient& boundClient)
                                                      -> std::pair<RunnerPendingCommand, RunnerCommandResult> {
      // The connection may have changed since the caller took its identity. Testing this before
      // the journal is touched means that nothing is stored or sent for the wrong one.
      if (!(bound == identity)) throw platform::IllegalStateError("Runner connection changed");
      // Reading and storing form one step under the lock, so no other command can take the slot in
      // between. The lock is released before sending, as `dispatch` and `clear` take it
      // themselves.
      const RunnerPendingCommand toSend = mutex_.withLock([&]() -> RunnerPendingCommand {
        const auto existing = read(identity, slot);
        if (existing) {
          if (expectedCommandId && *expectedCommandId != existing->commandId) {
            throw platform::IllegalStateError("Pending command changed");
          }
          // A new command never overwrites a pending one; the caller has to resolve that one
          // first, for instance through `retry`.
          if (command) throw platform::IllegalStateError("Resolve the pending command first");
          return *existing;
        }
        if (expectedCommandId) throw platform::IllegalStateError("Pending command changed");
        if (!command) throw platform::IllegalArgumentError("No pending command");
        // Stored before sending: if the process ends during delivery, the command and its id are
        // still there for a second attempt.
        storage_->storeString(key, storedRunnerPendingCommand(*command));
        setSaved(identity.accountId, slot, true);
        // Kept by command id and in memory only. An empty set is not stored, since `dispatch`
        // reads a missing entry as empty.
        if (!held.empty()) heldParts_[command->commandId] = held;
        return *command;
      });
      try {
        return {toSend, dispatch(boundClient, toSend)};
      } catch (const RunnerAttachmentException&) {
        // A refused attachment would be refused again on redelivery, so the command is dropped
        // whatever its action.
        clear(identity, slot, toSend);
        throw;
      } catch (const RunnerClientException& e) {
        // Exceptions of other types, cancellation among them, reach neither handler and leave the
        // command stored.
        if (clearsAfter(toSend, e.failure()) || refusedForGood(e)) clear(identity, slot, toSend);
        throw;
      }
    });
    // Cleared while the slot still counts as in flight. Unmarking first would let `undelivered`
    // briefly report a command that has already succeeded.
    clear(identity, slot, sent);
    outcome.emplace(std::move(result));
  } catch (...) {
    unmark();
    throw;
  }
  unmark();
  return std::move(*outcome);
}

RunnerCommandResult RunnerCommandJournal::dispatch(RunnerClient& boundClient, const RunnerPendingCommand& command) {
  switch (command.action) {
    case RunnerPendingAction::CREATE_PERSONAL:
    case RunnerPendingAction::CREATE_FAMILY: {
      const auto scope = command.action == RunnerPendingAction::CREATE_PERSONAL ? RunnerConversationScope::PERSONAL
                                                                                : RunnerConversationScope::FAMILY;
      const std::int64_t revision = boundClient.create(command.conversationId, scope);
      // The id is the one chosen in `create`; only the revision comes from the runner.
      return RunnerCommandCreated{command.conversationId, revision};
    }
    case RunnerPendingAction::SUBMIT: {
      // Copied, not moved out, so the parts are still there if this delivery fails and the command
      // is retried.
      const HeldParts held = mutex_.withLock([&] {
        const auto found = heldParts_.find(command.commandId);
        return found == heldParts_.end() ? HeldParts{} : found->second;
      });
      // With two attachments recorded and none held, 0 differs from 2 and nothing is sent, so the
      // text never goes out without its files.
      if (held.attachments.size() != static_cast<std::size_t>(command.attachmentCount)) {
        throw platform::IllegalStateError();
      }
      const std::string& turnId = requireNotNull(command.turnId);
      const std::string& text = requireNotNull(command.text);
      // Asked for at each delivery, so a retried submit carries the context of that moment. Values
      // held from the original call take precedence; an empty held list falls back to the current
      // one.
      const RunnerUserContext context = userContext_();
      const RunnerUserContext toSend = context.copy(
          held.mentionedConnectors.empty() ? context.mentionedConnectors() : held.mentionedConnectors,
          held.noteIds.empty() ? context.noteIds() : held.noteIds,
          held.answering ? held.answering : context.answering(),
          held.mentions.empty() ? context.mentions() : held.mentions);
      return RunnerCommandMutated{boundClient.submit(command.conversationId, command.commandId, turnId,
                                                     command.expectedRevision, text, toSend, held.attachments)};
    }
    case RunnerPendingAction::ACCEPT: {
      const std::string& turnId = requireNotNull(command.turnId);
      const std::string& hash = requireNotNull(command.draftSha256);
      return RunnerCommandMutated{
          boundClient.accept(command.conversationId, command.commandId, turnId, command.expectedRevision, hash)};
    }
    case RunnerPendingAction::DENY:
      return RunnerCommandMutated{boundClient.deny(command.conversationId, command.commandId,
                                                   requireNotNull(command.turnId), command.expectedRevision)};
    case RunnerPendingAction::CANCEL:
      return RunnerCommandMutated{boundClient.cancel(command.conversationId, command.commandId,
                                                     requireNotNull(command.turnId), command.expectedRevision)};
    case RunnerPendingAction::RETRY:
      return RunnerCommandMutated{boundClient.retry(command.conversationId, command.commandId,
                                                    requireNotNull(command.turnId), command.expectedRevision)};
  }
  // Reached only when the stored action is none of the listed values.
  throw platform::IllegalStateError();
}

}  // namespace vorla::runner
