#pragma once
// The persistent journal of unconfirmed runner commands: for every runner connection identity
// and every conversation (or the identity's one pending create) at most one mutating command,
// written to secure storage before it is sent, so that exactly that command (same command id)
// can be delivered again after a lost connection, a crash or a restart.
//
// One non-reentrant mutex serialises the reads and writes of the stored commands and of the
// in-flight keys and held parts; it is never held while the runner works. The in-flight slots
// and the per-account conversation sets are state streams updated atomically, so
// `undelivered` reads them without the mutex.

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/model/vorla_settings.hpp"
#include "shared/runner/attachments.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/conversation_records.hpp"
#include "shared/runner/failures.hpp"
#include "shared/runner/pending_commands.hpp"
#include "shared/runner/user_context.hpp"

namespace vorla::runner {

// What a submit carries besides its stored record; kept in memory only.
struct HeldParts {
  std::vector<RunnerAttachment> attachments;
  std::vector<std::string> mentionedConnectors;
  std::vector<RunnerStoredMention> mentions;
  std::vector<std::string> noteIds;
  std::optional<model::AnsweredNotePart> answering;

  bool empty() const {
    return attachments.empty() && mentionedConnectors.empty() && mentions.empty() && noteIds.empty() &&
           !answering.has_value();
  }
  bool operator==(const HeldParts&) const = default;
};
BOOST_DESCRIBE_STRUCT(HeldParts, (), (attachments, mentionedConnectors, mentions, noteIds, answering))

class RunnerCommandJournal {
 public:
  // The slot of an identity's pending create.
  static constexpr std::string_view CREATE_SLOT = "create";
  static constexpr std::size_t DRAFT_HASH_LENGTH = 64;
  static constexpr std::size_t MAX_TEXT_BYTES = 65'536;
  static constexpr std::int32_t MAX_ATTACHMENTS = 4;
  // Failures after which a stored command is dropped: a second delivery would fail the same way.
  static const std::set<RunnerClientFailure>& CLEARING_FAILURES();

  using Clock = std::function<std::int64_t()>;
  // Blocks; the user's situation for every submit.
  using UserContextSource = std::function<RunnerUserContext()>;

  // `now` null: the system clock.
  RunnerCommandJournal(std::shared_ptr<RunnerClient> client, std::shared_ptr<lumar::ISecureStorage> storage,
                       Clock now, UserContextSource userContext);

  // Blocking. The pending command of a conversation; a conversation without one leaves the
  // account's saved set. Stored entries that fail their checks pass their failure out.
  std::optional<RunnerPendingCommand> pending(const RunnerConnectionIdentity& identity,
                                              const std::string& conversationId);
  std::optional<RunnerPendingCommand> pendingCreate(const RunnerConnectionIdentity& identity);
  // Carries the stored commands of `slots` (and the create) to the next generation of the same
  // account, family and device key; returns how many moved. Never overwrites a stored target.
  std::int32_t movePending(const RunnerConnectionIdentity& previous, const RunnerConnectionIdentity& current,
                           const std::vector<std::string>& slots);
  // Cold: the account's conversations that hold a stored command not executing right now;
  // the current set at once, then every change.
  platform::Flow<std::set<std::string>> undelivered(const std::string& accountId);

  // Commands: each is journaled before it is sent, cleared when the runner confirms it (or
  // refuses it for good), kept for `retry` otherwise.
  RunnerCommandResult create(const RunnerConnectionIdentity& identity, RunnerConversationScope scope);
  RunnerCommandResult submit(const RunnerConnectionIdentity& identity, const std::string& conversationId,
                             std::int64_t revision, const std::string& text, const std::string& turnId,
                             const std::vector<RunnerAttachment>& attachments,
                             const std::vector<std::string>& mentionedConnectors,
                             const std::vector<std::string>& noteIds,
                             const std::optional<model::AnsweredNotePart>& answering,
                             const std::vector<RunnerStoredMention>& mentions);
  RunnerCommandResult retryTurn(const RunnerConnectionIdentity& identity, const std::string& conversationId,
                                const std::string& turnId, std::int64_t revision);
  RunnerCommandResult review(const RunnerConnectionIdentity& identity, const std::string& conversationId,
                             const RunnerTurnView& turn, RunnerPendingAction action);
  // Sends the stored command of the conversation again, unchanged.
  RunnerCommandResult retry(const RunnerConnectionIdentity& identity, const std::string& conversationId,
                            const std::optional<std::string>& expectedCommandId = std::nullopt);
  RunnerCommandResult retryCreate(const RunnerConnectionIdentity& identity);

  // "runner.command." + account.family.enrollment.generation.deviceKey.slot.
  static std::string pendingKey(const RunnerConnectionIdentity& identity, std::string_view slot);
  static std::string conversationsKey(const std::string& accountId);
  // IllegalArgumentError "Failed requirement." or "Required value was null.".
  static void requireValidCommand(const RunnerPendingCommand& command);
  static bool clearsAfter(const RunnerPendingCommand& command, RunnerClientFailure failure);
  // The runner itself refused the command as not the account's to give ("not_authorized": the
  // conversation is not one it may write in, a family it is no longer in say): sent again it is
  // refused alike, or, once the account may write there again, delivered without the person
  // who saw it fail. Dropped like the clearing failures; a refused session is not this.
  static bool refusedForGood(const RunnerClientException& failure);

  // The slots executing now, across identities.
  platform::StateStream<std::set<std::string>> inFlightSlots() const { return inFlightSlots_.asStateStream(); }

 private:
  using SavedSets = std::map<std::string, std::set<std::string>>;

  // The caller holds mutex_.
  std::optional<RunnerPendingCommand> read(const RunnerConnectionIdentity& identity, std::string_view slot);
  void loadSaved(const std::string& accountId);
  void setSaved(const std::string& accountId, std::string_view slot, bool present);
  bool moveSlot(const RunnerConnectionIdentity& previous, const RunnerConnectionIdentity& current,
                std::string_view slot);
  bool isValidPending(const RunnerConnectionIdentity& identity, std::string_view slot);

  // Takes mutex_.
  std::optional<HeldParts> clear(const RunnerConnectionIdentity& identity, std::string_view slot,
                                 const RunnerPendingCommand& command);

  RunnerCommandResult execute(const RunnerConnectionIdentity& identity, const std::string& slot,
                              const std::optional<RunnerPendingCommand>& command, const HeldParts& held = {},
                              const std::optional<std::string>& expectedCommandId = std::nullopt);
  RunnerCommandResult dispatch(RunnerClient& boundClient, const RunnerPendingCommand& command);

  std::shared_ptr<RunnerClient> client_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  Clock now_;
  UserContextSource userContext_;

  platform::Mutex mutex_;
  std::set<std::string> inFlightKeys_;
  platform::MutableStateStream<std::set<std::string>> inFlightSlots_{{}};
  platform::MutableStateStream<SavedSets> savedConversations_{{}};
  std::unordered_map<std::string, HeldParts> heldParts_;
};

}  // namespace vorla::runner
