/*
 * Carries out chat operations on the runner for one account, family and device key, and refuses
 * them once the owner has changed. Commands that must answer with a receipt pass through execute
 * to the journal, under the identity the identity source gives. Other calls borrow a connection
 * from the backend for the length of a block and check the identity that connection reports.
 * Commands and prepare survive one change of runner host by adopting the new one and running
 * again; direct calls and streams pass that exception to their caller. Ownership is checked again
 * after steps that can take time, so late results are not handed out.
 */
#include "shared/chat/runner/runner_chat_execution.hpp"

#include <type_traits>

#include "platform/core/errors.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::chat {
namespace {

constexpr const char* kOwnerChanged = "Conversation owner changed";

// A client bound to one connection, as the execution's connection commands.
class BoundClient final : public IRunnerChatConnection {
 public:
  explicit BoundClient(runner::RunnerClient& client) : client_(client) {}
  void prepare(const std::string& conversationId) override { client_.prepare(conversationId); }
  std::string retitle(const std::string& conversationId) override { return client_.retitle(conversationId); }
  runner::Json turnTrace(const std::string& conversationId, const std::string& turnId) override {
    return client_.turnTrace(conversationId, turnId);
  }
  std::int64_t moveToFamily(const std::string& conversationId) override { return client_.moveToFamily(conversationId); }
  void answerDeviceRequest(const std::string& conversationId, const std::string& turnId, const std::string& requestId,
                           const std::optional<model::GeographicLocation>& location) override {
    client_.answerDeviceRequest(conversationId, turnId, requestId, location);
  }
  runner::RunnerProgress progress(const std::string& conversationId, const std::string& turnId,
                                  const std::optional<runner::RunnerProgressCursor>& cursor) override {
    return client_.progress(conversationId, turnId, cursor);
  }
  platform::Flow<runner::RunnerProgress> progressUpdates(const std::string& conversationId, const std::string& turnId,
                                                         const std::optional<runner::RunnerProgressCursor>& cursor,
                                                         runner::RunnerClient::TitleCallback onTitle) override {
    return client_.progressUpdates(conversationId, turnId, cursor, std::move(onTitle));
  }

 private:
  runner::RunnerClient& client_;
};

}  // namespace

RunnerClientChatBackend::RunnerClientChatBackend(std::shared_ptr<runner::RunnerClient> client,
                                                 std::shared_ptr<runner::RunnerCommandJournal> journal)
    : client_(std::move(client)), journal_(std::move(journal)) {}

// Commands go through the journal rather than straight to the client, which is what lets pending
// find one later and retry send it again.
runner::RunnerCommandResult RunnerClientChatBackend::submit(
    const runner::RunnerConnectionIdentity& identity, const std::string& conversationId, std::int64_t revision,
    const std::string& text, const std::string& turnId, const std::vector<runner::RunnerAttachment>& attachments,
    const std::vector<std::string>& mentionedConnectors, const std::vector<std::string>& noteIds,
    const std::optional<model::AnsweredNotePart>& answering, const std::vector<runner::RunnerStoredMention>& mentions) {
  return journal_->submit(identity, conversationId, revision, text, turnId, attachments, mentionedConnectors, noteIds,
                          answering, mentions);
}

runner::RunnerCommandResult RunnerClientChatBackend::review(const runner::RunnerConnectionIdentity& identity,
                                                            const std::string& conversationId,
                                                            const runner::RunnerTurnView& turn,
                                                            runner::RunnerPendingAction action) {
  return journal_->review(identity, conversationId, turn, action);
}

runner::RunnerCommandResult RunnerClientChatBackend::retryTurn(const runner::RunnerConnectionIdentity& identity,
                                                               const std::string& conversationId,
                                                               const std::string& turnId, std::int64_t revision) {
  return journal_->retryTurn(identity, conversationId, turnId, revision);
}

runner::RunnerCommandResult RunnerClientChatBackend::retry(const runner::RunnerConnectionIdentity& identity,
                                                           const std::string& conversationId,
                                                           const std::optional<std::string>& expectedCommandId) {
  return journal_->retry(identity, conversationId, expectedCommandId);
}

std::optional<runner::RunnerPendingCommand> RunnerClientChatBackend::pending(
    const runner::RunnerConnectionIdentity& identity, const std::string& conversationId) {
  return journal_->pending(identity, conversationId);
}

// The adapter is built for each call and destroyed when `block` returns. A block must finish its
// work with the connection, including collecting a stream, before it returns.
void RunnerClientChatBackend::withConnection(const ConnectionBlock& block) {
  client_->withConnection([&](const runner::RunnerConnectionIdentity& identity, runner::RunnerClient& bound) {
    BoundClient commands(bound);
    block(identity, commands);
  });
}

// Wraps the client and journal in the real backend and delegates. Each member of `k` is moved
// exactly once, so the order in which the arguments are evaluated does not matter.
RunnerChatExecution::RunnerChatExecution(Collaborators k)
    : RunnerChatExecution(std::make_shared<RunnerClientChatBackend>(std::move(k.client), std::move(k.journal)),
                          std::move(k.access), std::move(k.deviceKeyId), std::move(k.connectionIdentity),
                          std::move(k.adopt), std::move(k.isCurrent)) {}

RunnerChatExecution::RunnerChatExecution(std::shared_ptr<IRunnerChatBackend> backend,
                                         space::ConversationHistoryAccess access, std::string deviceKeyId,
                                         IdentitySource connectionIdentity, Adopt adopt, IsCurrent isCurrent)
    : backend_(std::move(backend)),
      access_(std::move(access)),
      deviceKeyId_(std::move(deviceKeyId)),
      connectionIdentity_(std::move(connectionIdentity)),
      adopt_(std::move(adopt)),
      isCurrent_(std::move(isCurrent)) {}

void RunnerChatExecution::requireCurrent() const {
  if (!isCurrent_()) throw platform::IllegalStateError(kOwnerChanged);
}

// Account, family and device key must all agree: the right account and family under another device
// key are still refused. Ownership is tested first, so a changed owner gives the error with its
// message and a mere mismatch the one without.
void RunnerChatExecution::checkIdentity(const runner::RunnerConnectionIdentity& identity) const {
  requireCurrent();
  // An absent family never matches: a connection always names its family.
  const bool matches = identity.accountId == access_.accountId && access_.familyId &&
                       identity.familyId == *access_.familyId && identity.deviceKeyId == deviceKeyId_;
  if (!matches) throw platform::IllegalStateError();
}

// Runs `block` at most twice. The second run stands outside the try, so a second host change
// reaches the caller instead of starting another adoption. `block` must therefore be repeatable
// and leave what it captures intact.
template <class F>
auto RunnerChatExecution::adoptingOnce(family::RunnerAdoptionTrigger trigger, F&& block) -> decltype(block()) {
  try {
    return block();
  } catch (const family::RunnerHostChangedException&) {
    // Kept so that a refused adoption surfaces as the host change that caused it.
    const std::exception_ptr first = std::current_exception();
    requireCurrent();
    if (!adopt_(trigger)) std::rethrow_exception(first);
    // The owner may have changed while the adoption ran; without this check the second run could
    // start for a former owner.
    requireCurrent();
  }
  return block();
}

// Runs `block` on a borrowed connection after checking the owner and then the connection's
// identity. There is no adoption here. The two branches exist because std::optional cannot hold
// void.
template <class F>
auto RunnerChatExecution::direct(F&& block) -> decltype(block(std::declval<IRunnerChatConnection&>())) {
  using R = decltype(block(std::declval<IRunnerChatConnection&>()));
  requireCurrent();
  if constexpr (std::is_void_v<R>) {
    backend_->withConnection([&](const runner::RunnerConnectionIdentity& identity, IRunnerChatConnection& connection) {
      checkIdentity(identity);
      block(connection);
    });
  } else {
    std::optional<R> result;
    backend_->withConnection([&](const runner::RunnerConnectionIdentity& identity, IRunnerChatConnection& connection) {
      checkIdentity(identity);
      result.emplace(block(connection));
      // A value read while the owner changed is dropped by the exception rather than returned.
      requireCurrent();
    });
    // Relies on withConnection having run its block before returning; otherwise `result` would be
    // empty.
    return std::move(*result);
  }
}

// The whole of executeOnce is repeated after an adoption, so the second run reads the connection
// identity afresh instead of reusing the old host's.
runner::RunnerCommandReceipt RunnerChatExecution::execute(const Block& block) {
  return adoptingOnce(family::RunnerAdoptionTrigger::COMMAND, [&] { return executeOnce(block); });
}

runner::RunnerCommandReceipt RunnerChatExecution::executeOnce(const Block& block) {
  requireCurrent();
  const auto identity = connectionIdentity_();
  // Having no connection is an error for a command, whereas pendingCommand answers with nothing
  // and prepare simply returns.
  if (!identity) throw family::RunnerNotConnectedException();
  checkIdentity(*identity);
  runner::RunnerCommandResult result = block(*identity);
  // The command may already have taken effect by now; a changed owner only keeps its receipt from
  // being handed out.
  requireCurrent();
  // A created conversation is never taken for a receipt.
  auto* mutated = std::get_if<runner::RunnerCommandMutated>(&result);
  if (!mutated) throw platform::IllegalStateError("A conversation command did not answer with a receipt");
  return std::move(mutated->receipt);
}

// The arguments are captured by reference and passed on unchanged, so a run repeated after a host
// change sends the same turn id, revision and text.
runner::RunnerCommandReceipt RunnerChatExecution::submit(
    const std::string& conversationId, std::int64_t revision, const std::string& text, const std::string& turnId,
    const std::vector<runner::RunnerAttachment>& attachments, const std::vector<std::string>& mentionedConnectors,
    const std::vector<std::string>& noteIds, const std::optional<model::AnsweredNotePart>& answering,
    const std::vector<runner::RunnerStoredMention>& mentions) {
  return execute([&](const runner::RunnerConnectionIdentity& identity) {
    return backend_->submit(identity, conversationId, revision, text, turnId, attachments, mentionedConnectors, noteIds,
                            answering, mentions);
  });
}

runner::RunnerCommandReceipt RunnerChatExecution::review(const std::string& conversationId,
                                                         const runner::RunnerTurnView& turn,
                                                         runner::RunnerPendingAction action) {
  return execute([&](const runner::RunnerConnectionIdentity& identity) {
    return backend_->review(identity, conversationId, turn, action);
  });
}

// Names the turn and revision to retry, unlike retryPending, which goes by the conversation's
// pending command.
runner::RunnerCommandReceipt RunnerChatExecution::retry(const std::string& conversationId, const std::string& turnId,
                                                        std::int64_t revision) {
  return execute([&](const runner::RunnerConnectionIdentity& identity) {
    return backend_->retryTurn(identity, conversationId, turnId, revision);
  });
}

// The ids are checked inside the block, after owner and identity, so a changed owner is reported
// before a malformed id. An absent `commandId` skips its check and is passed on as absent.
runner::RunnerCommandReceipt RunnerChatExecution::retryPending(const std::string& conversationId,
                                                               const std::optional<std::string>& commandId) {
  return execute([&](const runner::RunnerConnectionIdentity& identity) {
    model::requireCanonicalUuid(conversationId);
    if (commandId) model::requireCanonicalUuid(*commandId);
    return backend_->retry(identity, conversationId, commandId);
  });
}

std::optional<runner::RunnerPendingCommand> RunnerChatExecution::pendingCommand(const std::string& conversationId) {
  requireCurrent();
  const auto identity = connectionIdentity_();
  if (!identity) {
    // Even the empty answer is given only to the current owner; a former one gets the exception
    // instead of reading it as nothing pending.
    requireCurrent();
    return std::nullopt;
  }
  requireCurrent();
  checkIdentity(*identity);
  auto pending = backend_->pending(*identity, conversationId);
  requireCurrent();
  return pending;
}

// Adopts under its own trigger, so the adopter can tell preparation from a command. The identity
// checked is the one the borrowed connection reports, not the one read for the gate.
void RunnerChatExecution::prepare(const std::string& conversationId) {
  adoptingOnce(family::RunnerAdoptionTrigger::PREPARE, [&] {
    requireCurrent();
    // Nothing is prepared without a family runner connection; the identity is only the gate.
    if (!connectionIdentity_()) return;
    backend_->withConnection([&](const runner::RunnerConnectionIdentity& identity, IRunnerChatConnection& connection) {
      checkIdentity(identity);
      connection.prepare(conversationId);
    });
  });
}

std::string RunnerChatExecution::retitle(const std::string& conversationId) {
  return direct([&](IRunnerChatConnection& connection) { return connection.retitle(conversationId); });
}

runner::Json RunnerChatExecution::turnTrace(const std::string& conversationId, const std::string& turnId) {
  return direct([&](IRunnerChatConnection& connection) { return connection.turnTrace(conversationId, turnId); });
}

std::int64_t RunnerChatExecution::moveToFamily(const std::string& conversationId) {
  return direct([&](IRunnerChatConnection& connection) { return connection.moveToFamily(conversationId); });
}

void RunnerChatExecution::answerDeviceRequest(const std::string& conversationId, const std::string& turnId,
                                              const std::string& requestId,
                                              const std::optional<model::GeographicLocation>& location) {
  direct([&](IRunnerChatConnection& connection) {
    connection.answerDeviceRequest(conversationId, turnId, requestId, location);
  });
}

runner::RunnerProgress RunnerChatExecution::progress(const std::string& conversationId, const std::string& turnId,
                                                     const std::optional<runner::RunnerProgressCursor>& cursor) {
  return direct([&](IRunnerChatConnection& connection) { return connection.progress(conversationId, turnId, cursor); });
}

// Nothing runs until the flow is collected, so ids and cursor are captured by value: the caller's
// references may be gone by then. The owner is checked at collection, not when the flow is made.
platform::Flow<runner::RunnerProgress> RunnerChatExecution::progressUpdates(
    const std::string& conversationId, const std::string& turnId,
    const std::optional<runner::RunnerProgressCursor>& cursor, TitleCallback onTitle) {
  // The execution lives as long as the repository that collects its streams.
  return platform::Flow<runner::RunnerProgress>(
      [this, conversationId, turnId, cursor, onTitle = std::move(onTitle)](
          const platform::Flow<runner::RunnerProgress>::Emit& emit) {
        requireCurrent();
        backend_->withConnection(
            [&](const runner::RunnerConnectionIdentity& identity, IRunnerChatConnection& connection) {
              checkIdentity(identity);
              auto updates = connection.progressUpdates(conversationId, turnId, cursor, [&](const std::string& title) {
                // Titles and items are each checked before delivery, so a change of owner ends the
                // stream with an exception at the next one that arrives.
                requireCurrent();
                onTitle(title);
              });
              // Collected inside the block because the connection is valid only there; it stays
              // borrowed until the stream ends or throws.
              updates.collect([&](const runner::RunnerProgress& item) {
                requireCurrent();
                emit(item);
              });
            });
      });
}

}  // namespace vorla::chat
