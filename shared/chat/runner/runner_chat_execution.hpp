/*
 * Splits a conversation's commands into two layers. Callers of the outer interface pass
 * conversation data and get receipts, and the backend underneath takes the same data with a
 * connection identity in front and returns results, so callers never pick the connection
 * themselves. Submit, review and both kinds of retry have backend methods of their own, while
 * preparing, titles, traces, moves, device answers and progress are offered on a connection that
 * is lent to a block. The concrete execution joins the two with an access record, a device key id
 * and three callbacks that are asked at run time.
 */
#pragma once
// One conversation's door to the runner: every command is bound to the conversation's owner
// (checked before and after it), sent only on a connection of the conversation's account,
// family and device key, and a mutating command whose runner host was replaced under it is run
// once more after the approved replacement was adopted.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "shared/family/runner_connection/runner_adoption.hpp"
#include "shared/family/runner_connection/runner_identity.hpp"
#include "shared/model/tool_presentation.hpp"
#include "shared/model/vorla_settings.hpp"
#include "shared/runner/attachments.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/client/runner_command_journal.hpp"
#include "shared/runner/conversation_records.hpp"
#include "shared/runner/pending_commands.hpp"
#include "shared/runner/receipts.hpp"
#include "shared/space/history_access.hpp"

namespace vorla::chat {

// The runner commands of one conversation. Every operation blocks.
class IRunnerChatExecution {
 public:
  using TitleCallback = std::function<void(const std::string& title)>;

  virtual ~IRunnerChatExecution() = default;

  // The revision is the one the caller has on screen, and the turn id is the caller's own choice.
  // Keeping that id across attempts lets the caller recognise a message that arrived although its
  // answer was lost, and compare the receipt's turn with the one it asked for.
  virtual runner::RunnerCommandReceipt submit(const std::string& conversationId, std::int64_t revision,
                                              const std::string& text, const std::string& turnId,
                                              const std::vector<runner::RunnerAttachment>& attachments,
                                              const std::vector<std::string>& mentionedConnectors,
                                              const std::vector<std::string>& noteIds,
                                              const std::optional<model::AnsweredNotePart>& answering,
                                              const std::vector<runner::RunnerStoredMention>& mentions) = 0;
  // Accepting, denying and cancelling share this entry, told apart by the action alone. It takes
  // the whole turn view, not just an id, so a caller that hits a conflict has to read the turn
  // again before it tries once more.
  virtual runner::RunnerCommandReceipt review(const std::string& conversationId, const runner::RunnerTurnView& turn,
                                              runner::RunnerPendingAction action) = 0;
  // Runs an existing turn again under its own id, so no text is passed. The caller expects the
  // receipt to name that same turn and treats another one as a failed check.
  virtual runner::RunnerCommandReceipt retry(const std::string& conversationId, const std::string& turnId,
                                             std::int64_t revision) = 0;
  // Takes no text, turn or revision: what is sent again has to come from the command kept for the
  // conversation. The optional id names the command the caller means.
  virtual runner::RunnerCommandReceipt retryPending(const std::string& conversationId,
                                                    const std::optional<std::string>& commandId) = 0;
  // An empty result means that no command is pending for the conversation, which is an ordinary
  // answer and not a failure.
  virtual std::optional<runner::RunnerPendingCommand> pendingCommand(const std::string& conversationId) = 0;
  // Gives no result, so a caller learns of trouble only through an exception. The chat repository
  // runs it under a time limit and goes on without it when it fails.
  virtual void prepare(const std::string& conversationId) = 0;
  virtual std::string retitle(const std::string& conversationId) = 0;
  virtual runner::Json turnTrace(const std::string& conversationId, const std::string& turnId) = 0;
  // An exception here does not prove that the conversation stayed where it was, since the answer
  // can be lost after the move was made. A caller that must know reads the conversation's audience
  // again.
  virtual std::int64_t moveToFamily(const std::string& conversationId) = 0;
  // The location is optional, so a request can be answered without one, for example when no
  // position is to be given.
  virtual void answerDeviceRequest(const std::string& conversationId, const std::string& turnId,
                                   const std::string& requestId,
                                   const std::optional<model::GeographicLocation>& location) = 0;
  // A single blocking read that returns one progress value, where the stream below delivers many
  // to whoever collects it. Both take the same optional cursor.
  virtual runner::RunnerProgress progress(const std::string& conversationId, const std::string& turnId,
                                          const std::optional<runner::RunnerProgressCursor>& cursor) = 0;
  // Cold: nothing happens until it is collected.
  virtual platform::Flow<runner::RunnerProgress> progressUpdates(const std::string& conversationId,
                                                                 const std::string& turnId,
                                                                 const std::optional<runner::RunnerProgressCursor>& cursor,
                                                                 TitleCallback onTitle) = 0;
};

// The commands of one runner connection, as a client bound to it runs them.
class IRunnerChatConnection {
 public:
  virtual ~IRunnerChatConnection() = default;
  virtual void prepare(const std::string& conversationId) = 0;
  virtual std::string retitle(const std::string& conversationId) = 0;
  virtual runner::Json turnTrace(const std::string& conversationId, const std::string& turnId) = 0;
  virtual std::int64_t moveToFamily(const std::string& conversationId) = 0;
  virtual void answerDeviceRequest(const std::string& conversationId, const std::string& turnId,
                                   const std::string& requestId,
                                   const std::optional<model::GeographicLocation>& location) = 0;
  virtual runner::RunnerProgress progress(const std::string& conversationId, const std::string& turnId,
                                          const std::optional<runner::RunnerProgressCursor>& cursor) = 0;
  // Uses the client's callback type, while the outer interface declares its own. The two have to
  // stay convertible if a title callback is to be handed through without a wrapper.
  virtual platform::Flow<runner::RunnerProgress> progressUpdates(
      const std::string& conversationId, const std::string& turnId,
      const std::optional<runner::RunnerProgressCursor>& cursor, runner::RunnerClient::TitleCallback onTitle) = 0;
};

// What the execution runs on: the command journal and the runner client's current connection.
// `RunnerClientChatBackend` is the real one; tests put a fake in its place.
class IRunnerChatBackend {
 public:
  using ConnectionBlock = std::function<void(const runner::RunnerConnectionIdentity&, IRunnerChatConnection&)>;

  virtual ~IRunnerChatBackend() = default;
  // The identity comes first and is passed for each call instead of being stored in the backend,
  // so two attempts of the same command can go out under two different identities.
  virtual runner::RunnerCommandResult submit(const runner::RunnerConnectionIdentity& identity,
                                             const std::string& conversationId, std::int64_t revision,
                                             const std::string& text, const std::string& turnId,
                                             const std::vector<runner::RunnerAttachment>& attachments,
                                             const std::vector<std::string>& mentionedConnectors,
                                             const std::vector<std::string>& noteIds,
                                             const std::optional<model::AnsweredNotePart>& answering,
                                             const std::vector<runner::RunnerStoredMention>& mentions) = 0;
  virtual runner::RunnerCommandResult review(const runner::RunnerConnectionIdentity& identity,
                                             const std::string& conversationId, const runner::RunnerTurnView& turn,
                                             runner::RunnerPendingAction action) = 0;
  // Not the same as the retry below: this one starts a named turn again at a given revision, while
  // the other sends a command that is still pending and takes neither a turn nor a revision.
  virtual runner::RunnerCommandResult retryTurn(const runner::RunnerConnectionIdentity& identity,
                                                const std::string& conversationId, const std::string& turnId,
                                                std::int64_t revision) = 0;
  // The id is the command the caller expects to find pending, and it may be left empty when the
  // caller has none in mind.
  virtual runner::RunnerCommandResult retry(const runner::RunnerConnectionIdentity& identity,
                                            const std::string& conversationId,
                                            const std::optional<std::string>& expectedCommandId) = 0;
  virtual std::optional<runner::RunnerPendingCommand> pending(const runner::RunnerConnectionIdentity& identity,
                                                              const std::string& conversationId) = 0;
  // Runs `block` with the current connection's identity and its commands.
  virtual void withConnection(const ConnectionBlock& block) = 0;
};

// Needs both the client and the journal because the interface covers commands that can stay
// pending as well as the lending of a live connection. It shares ownership of both, so neither can
// go away while a command is running on this object.
class RunnerClientChatBackend final : public IRunnerChatBackend {
 public:
  RunnerClientChatBackend(std::shared_ptr<runner::RunnerClient> client,
                          std::shared_ptr<runner::RunnerCommandJournal> journal);

  runner::RunnerCommandResult submit(const runner::RunnerConnectionIdentity& identity, const std::string& conversationId,
                                     std::int64_t revision, const std::string& text, const std::string& turnId,
                                     const std::vector<runner::RunnerAttachment>& attachments,
                                     const std::vector<std::string>& mentionedConnectors,
                                     const std::vector<std::string>& noteIds,
                                     const std::optional<model::AnsweredNotePart>& answering,
                                     const std::vector<runner::RunnerStoredMention>& mentions) override;
  runner::RunnerCommandResult review(const runner::RunnerConnectionIdentity& identity, const std::string& conversationId,
                                     const runner::RunnerTurnView& turn, runner::RunnerPendingAction action) override;
  runner::RunnerCommandResult retryTurn(const runner::RunnerConnectionIdentity& identity,
                                        const std::string& conversationId, const std::string& turnId,
                                        std::int64_t revision) override;
  runner::RunnerCommandResult retry(const runner::RunnerConnectionIdentity& identity, const std::string& conversationId,
                                    const std::optional<std::string>& expectedCommandId) override;
  std::optional<runner::RunnerPendingCommand> pending(const runner::RunnerConnectionIdentity& identity,
                                                      const std::string& conversationId) override;
  void withConnection(const ConnectionBlock& block) override;

 private:
  std::shared_ptr<runner::RunnerClient> client_;
  std::shared_ptr<runner::RunnerCommandJournal> journal_;
};

// Overrides the whole outer interface, and its private helpers hold the checks and the repeated
// run. A new command should go through one of them, since calling the backend directly would skip
// the owner and identity checks.
class RunnerChatExecution final : public IRunnerChatExecution {
 public:
  using IdentitySource = std::function<std::optional<runner::RunnerConnectionIdentity>()>;
  using Adopt = std::function<bool(family::RunnerAdoptionTrigger)>;
  using IsCurrent = std::function<bool()>;

  // Everything it is built from, by name.
  struct Collaborators {
    // The client and the journal are exactly what the client backend's constructor takes. The
    // other constructor replaces this pair with a ready backend and keeps the remaining
    // collaborators.
    std::shared_ptr<runner::RunnerClient> client;
    std::shared_ptr<runner::RunnerCommandJournal> journal;
    space::ConversationHistoryAccess access;
    std::string deviceKeyId;
    // Asked when it is needed and not stored as a value, because the connection can change during
    // the life of this object. An empty answer means there is no identity to work with.
    IdentitySource connectionIdentity;
    // Receives the reason for the adoption and answers with a boolean, so a caller can tell
    // whether a second run makes sense.
    Adopt adopt;
    // A function and not a flag: commands block, and the owner can change while one is waiting, so
    // the answer taken before a command says nothing about the moment after it.
    IsCurrent isCurrent;
  };

  explicit RunnerChatExecution(Collaborators collaborators);
  // Takes the collaborators by position, in the order of the struct's fields from the access
  // onwards. Accepting any backend is what lets the checks run without a real connection.
  RunnerChatExecution(std::shared_ptr<IRunnerChatBackend> backend, space::ConversationHistoryAccess access,
                      std::string deviceKeyId, IdentitySource connectionIdentity, Adopt adopt, IsCurrent isCurrent);

  runner::RunnerCommandReceipt submit(const std::string& conversationId, std::int64_t revision, const std::string& text,
                                      const std::string& turnId,
                                      const std::vector<runner::RunnerAttachment>& attachments,
                                      const std::vector<std::string>& mentionedConnectors,
                                      const std::vector<std::string>& noteIds,
                                      const std::optional<model::AnsweredNotePart>& answering,
                                      const std::vector<runner::RunnerStoredMention>& mentions) override;
  runner::RunnerCommandReceipt review(const std::string& conversationId, const runner::RunnerTurnView& turn,
                                      runner::RunnerPendingAction action) override;
  runner::RunnerCommandReceipt retry(const std::string& conversationId, const std::string& turnId,
                                     std::int64_t revision) override;
  runner::RunnerCommandReceipt retryPending(const std::string& conversationId,
                                            const std::optional<std::string>& commandId) override;
  std::optional<runner::RunnerPendingCommand> pendingCommand(const std::string& conversationId) override;
  void prepare(const std::string& conversationId) override;
  std::string retitle(const std::string& conversationId) override;
  runner::Json turnTrace(const std::string& conversationId, const std::string& turnId) override;
  std::int64_t moveToFamily(const std::string& conversationId) override;
  void answerDeviceRequest(const std::string& conversationId, const std::string& turnId, const std::string& requestId,
                           const std::optional<model::GeographicLocation>& location) override;
  runner::RunnerProgress progress(const std::string& conversationId, const std::string& turnId,
                                  const std::optional<runner::RunnerProgressCursor>& cursor) override;
  platform::Flow<runner::RunnerProgress> progressUpdates(const std::string& conversationId, const std::string& turnId,
                                                         const std::optional<runner::RunnerProgressCursor>& cursor,
                                                         TitleCallback onTitle) override;

 private:
  using Block = std::function<runner::RunnerCommandResult(const runner::RunnerConnectionIdentity&)>;

  // Returns nothing, as does the identity check below, so a refusal can reach the caller only as
  // an exception. Code placed after either call may rely on the check having passed.
  void requireCurrent() const;
  void checkIdentity(const runner::RunnerConnectionIdentity& identity) const;
  // The block receives the identity as an argument and must not capture an earlier one, because a
  // repeated run may be on the replaced host. It must also tolerate being run twice, so it should
  // not move from anything it captures.
  runner::RunnerCommandReceipt execute(const Block& block);
  // Has the same signature as the method above so that one block fits both: this is the single
  // attempt, and the repeating is kept outside it.
  runner::RunnerCommandReceipt executeOnce(const Block& block);
  // Works for a block of any return type and passes that type through. The block takes no
  // arguments, so whatever identity or connection it uses has to be looked up inside it for a
  // second run to see the new one.
  template <class F>
  auto adoptingOnce(family::RunnerAdoptionTrigger trigger, F&& block) -> decltype(block());
  // The direct path: owner check, then the block on the current connection after its check.
  template <class F>
  auto direct(F&& block) -> decltype(block(std::declval<IRunnerChatConnection&>()));

  std::shared_ptr<IRunnerChatBackend> backend_;
  space::ConversationHistoryAccess access_;
  std::string deviceKeyId_;
  IdentitySource connectionIdentity_;
  Adopt adopt_;
  IsCurrent isCurrent_;
};

}  // namespace vorla::chat
