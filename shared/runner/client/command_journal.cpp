// The command journal's storage: keys, the checks of a stored command, reading and clearing
// it, the per-account conversation sets, moves to the next generation and `undelivered`.
#include <algorithm>
#include <chrono>

#include "platform/async/operators.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/client/runner_command_journal.hpp"
#include "shared/runner/client/requirements.hpp"

namespace vorla::runner {

namespace {

constexpr std::string_view kCommandPrefix = "runner.command.";
// Starts with the command prefix but cannot collide with a pending key, where a canonical account
// id follows in place of this word.
constexpr std::string_view kConversationsPrefix = "runner.command.conversations.";

using client_detail::require;
using client_detail::requireNotNull;

bool isCreate(RunnerPendingAction action) {
  return action == RunnerPendingAction::CREATE_PERSONAL || action == RunnerPendingAction::CREATE_FAMILY;
}

// Uppercase digits are rejected, so a hash has a single accepted spelling.
bool isLowerHex64(const std::string& text) {
  return text.size() == RunnerCommandJournal::DRAFT_HASH_LENGTH &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Wall clock time: it can jump when the system clock is set, so differences between two values are
// not exact durations.
std::int64_t systemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A single entry that is not a text fails the whole set, and the error reaches the caller of
// `loadSaved`. Repeated ids collapse into one.
std::set<std::string> decodeConversationSet(const std::string& text) {
  const Json parsed = parseWireJson(text);
  if (!parsed.is_array()) throw WireFormatError(platform::JsonErrorKind::WrongType, "A conversation set is a JSON array of texts");
  std::set<std::string> ids;
  for (const auto& entry : parsed) {
    if (!entry.is_string()) throw WireFormatError(platform::JsonErrorKind::WrongType, "A conversation set is a JSON array of texts");
    ids.insert(entry.get<std::string>());
  }
  return ids;
}

// std::set iterates in sorted order, so equal sets give the same text.
std::string encodeConversationSet(const std::set<std::string>& ids) {
  Json array = Json::array();
  for (const auto& id : ids) array.push_back(id);
  return compactJson(array);
}

}  // namespace

// After any of these failures `execute` drops the command, whatever its action, and the caller has
// to issue a new one.
const std::set<RunnerClientFailure>& RunnerCommandJournal::CLEARING_FAILURES() {
  static const std::set<RunnerClientFailure> failures{RunnerClientFailure::BUSY, RunnerClientFailure::CONFLICT,
                                                       RunnerClientFailure::ATTACHMENT_REJECTED,
                                                       RunnerClientFailure::ATTACHMENT_LIMIT};
  return failures;
}

RunnerCommandJournal::RunnerCommandJournal(std::shared_ptr<RunnerClient> client,
                                           std::shared_ptr<lumar::ISecureStorage> storage, Clock now,
                                           UserContextSource userContext)
    : client_(std::move(client)),
      storage_(std::move(storage)),
      now_(now ? std::move(now) : Clock(systemNowMs)),
      userContext_(std::move(userContext)) {
  heldParts_.reserve(8);
}

// Joins account, family, enrollment, generation, device key and slot with dots. A new generation
// or enrollment therefore gives a different key, and commands stored under the old one are out of
// reach until `movePending` carries them over.
std::string RunnerCommandJournal::pendingKey(const RunnerConnectionIdentity& identity, std::string_view slot) {
  model::requireCanonicalUuid(identity.accountId);
  model::requireCanonicalUuid(identity.familyId);
  model::requireCanonicalUuid(identity.enrollmentId);
  model::requireCanonicalUuid(identity.deviceKeyId);
  require(identity.generation >= 1);
  // The slot must already be in canonical form; a second spelling of the same id would open a
  // second slot for one conversation.
  if (slot != CREATE_SLOT) require(model::canonicalUuid(slot) == slot);
  std::string key(kCommandPrefix);
  key += identity.accountId + "." + identity.familyId + "." + identity.enrollmentId + "." +
         std::to_string(identity.generation) + "." + identity.deviceKeyId + ".";
  key += slot;
  return key;
}

// Depends on the account alone, so the set of conversations stays valid when the generation
// changes and `movePending` need not touch it.
std::string RunnerCommandJournal::conversationsKey(const std::string& accountId) {
  return std::string(kConversationsPrefix) + accountId;
}

// Applied to new commands before they are stored and to stored ones after they are read, so a
// tightened rule also rejects commands already in storage.
void RunnerCommandJournal::requireValidCommand(const RunnerPendingCommand& command) {
  model::requireCanonicalUuid(command.conversationId);
  model::requireCanonicalUuid(command.commandId);
  require(command.expectedRevision >= 0);
  switch (command.action) {
    case RunnerPendingAction::CREATE_PERSONAL:
    case RunnerPendingAction::CREATE_FAMILY:
      require(!command.text && !command.turnId && !command.draftSha256 && command.expectedRevision == 0 &&
              command.attachmentCount == 0);
      return;
    case RunnerPendingAction::SUBMIT: {
      const std::string& text = requireNotNull(command.text);
      require(command.attachmentCount >= 0 && command.attachmentCount <= MAX_ATTACHMENTS);
      // Blank text is allowed when something is attached: an empty text with one attachment
      // passes, spaces with none fail.
      require(!(platform::isBlank(text) && command.attachmentCount < 1));
      // Counts bytes, so text outside ASCII reaches the limit with fewer characters.
      require(text.size() <= MAX_TEXT_BYTES);
      model::requireCanonicalUuid(requireNotNull(command.turnId));
      require(!command.draftSha256);
      return;
    }
    case RunnerPendingAction::ACCEPT:
      model::requireCanonicalUuid(requireNotNull(command.turnId));
      require(!command.text && command.attachmentCount == 0);
      require(isLowerHex64(requireNotNull(command.draftSha256)));
      return;
    case RunnerPendingAction::DENY:
    case RunnerPendingAction::CANCEL:
    case RunnerPendingAction::RETRY:
      model::requireCanonicalUuid(requireNotNull(command.turnId));
      require(!command.text && command.attachmentCount == 0);
      require(!command.draftSha256);
      return;
  }
}

// Callers hold `mutex_`, because this looks into `heldParts_` and may delete the stored item.
// Returns nothing for an empty slot or an undeliverable submit, and throws when the stored command
// breaks a rule.
std::optional<RunnerPendingCommand> RunnerCommandJournal::read(const RunnerConnectionIdentity& identity,
                                                                std::string_view slot) {
  const std::string key = pendingKey(identity, slot);
  const auto stored = storage_->retrieveString(key);
  if (!stored) return std::nullopt;
  RunnerPendingCommand command = parseStoredRunnerPendingCommand(*stored);
  if (command.action == RunnerPendingAction::SUBMIT) {
    // A submit without a turn id is dropped like one whose attachments are gone, before the full
    // check could throw on it.
    bool unusable = !command.turnId.has_value();
    if (!unusable && command.attachmentCount >= 1) {
      const auto held = heldParts_.find(command.commandId);
      unusable = held == heldParts_.end() || held->second.attachments.empty();
    }
    if (unusable) {
      // Its attachments lived only in memory (a restart): it can never be delivered again.
      storage_->deleteItem(key);
      return std::nullopt;
    }
  }
  requireValidCommand(command);
  // The create slot takes only creates, and a conversation's slot only other commands for that
  // same conversation. Anything else means the entry lies under the wrong key.
  const bool slotMatches =
      slot == CREATE_SLOT ? isCreate(command.action) : (!isCreate(command.action) && command.conversationId == slot);
  if (!slotMatches) throw platform::IllegalStateError();
  return command;
}

// Removes the command from storage, from the conversation set and from `heldParts_` in one locked
// step, and hands back the parts it held, if any.
std::optional<HeldParts> RunnerCommandJournal::clear(const RunnerConnectionIdentity& identity, std::string_view slot,
                                                     const RunnerPendingCommand& command) {
  return mutex_.withLock([&]() -> std::optional<HeldParts> {
    const auto current = read(identity, slot);
    // Compares the whole command, not just its id, so a caller with an outdated copy cannot delete
    // a newer entry.
    if (!current || !(*current == command)) throw platform::IllegalStateError("Pending command changed");
    storage_->deleteItem(pendingKey(identity, slot));
    setSaved(identity.accountId, slot, false);
    const auto held = heldParts_.find(command.commandId);
    if (held == heldParts_.end()) return std::nullopt;
    HeldParts parts = std::move(held->second);
    heldParts_.erase(held);
    return parts;
  });
}

// Reads an account's set from storage once; later calls find it in memory. If decoding throws,
// nothing is kept and the next call reads storage again.
void RunnerCommandJournal::loadSaved(const std::string& accountId) {
  if (savedConversations_.value().count(accountId)) return;
  const auto text = storage_->retrieveString(conversationsKey(accountId));
  std::set<std::string> ids = text ? decodeConversationSet(*text) : std::set<std::string>{};
  savedConversations_.update([&](const SavedSets& sets) {
    SavedSets next = sets;
    next.emplace(accountId, ids);
    return next;
  });
}

void RunnerCommandJournal::setSaved(const std::string& accountId, std::string_view slot, bool present) {
  // Creates have no conversation entry, so a pending create never shows up in `undelivered`.
  if (slot == CREATE_SLOT) return;
  loadSaved(accountId);
  const SavedSets sets = savedConversations_.value();
  const auto found = sets.find(accountId);
  const std::set<std::string> old = found == sets.end() ? std::set<std::string>{} : found->second;
  std::set<std::string> next = old;
  if (present) {
    next.insert(std::string(slot));
  } else {
    next.erase(std::string(slot));
  }
  // An unchanged set causes neither a storage write nor a new value for those observing the state.
  if (next == old) return;
  savedConversations_.update([&](const SavedSets& current) {
    SavedSets updated = current;
    updated[accountId] = next;
    return updated;
  });
  // An empty set is stored as no item at all, which `loadSaved` reads back as empty.
  if (next.empty()) {
    storage_->deleteItem(conversationsKey(accountId));
  } else {
    storage_->storeString(conversationsKey(accountId), encodeConversationSet(next));
  }
}

std::optional<RunnerPendingCommand> RunnerCommandJournal::pending(const RunnerConnectionIdentity& identity,
                                                                   const std::string& conversationId) {
  model::requireCanonicalUuid(conversationId);
  return mutex_.withLock([&] {
    auto command = read(identity, conversationId);
    // `read` may just have dropped an undeliverable submit without touching the set; this brings
    // the set back in line with storage.
    if (!command) setSaved(identity.accountId, conversationId, false);
    return command;
  });
}

std::optional<RunnerPendingCommand> RunnerCommandJournal::pendingCreate(const RunnerConnectionIdentity& identity) {
  return mutex_.withLock([&] { return read(identity, CREATE_SLOT); });
}

// Carries pending commands to a later generation of the same account, family and device key; the
// enrollment may differ. Returns how many were moved, not how many were asked for.
std::int32_t RunnerCommandJournal::movePending(const RunnerConnectionIdentity& previous,
                                               const RunnerConnectionIdentity& current,
                                               const std::vector<std::string>& slots) {
  return mutex_.withLock([&] {
    require(previous.accountId == current.accountId && previous.familyId == current.familyId &&
            previous.deviceKeyId == current.deviceKeyId && previous.generation < current.generation);
    std::vector<std::string> ordered;
    const auto add = [&](const std::string& slot) {
      // Keeps the first occurrence of a repeated slot, so each is tried once.
      if (std::find(ordered.begin(), ordered.end(), slot) == ordered.end()) ordered.push_back(slot);
    };
    for (const auto& slot : slots) {
      try {
        // A valid id in another spelling is skipped here without an exception, just like a text
        // that is no id.
        if (model::canonicalUuid(slot) == slot) add(slot);
      } catch (const std::invalid_argument&) {
        // Not an identifier: skipped.
      }
    }
    // The create slot is tried on every call, even with an empty list.
    add(std::string(CREATE_SLOT));
    std::int32_t moved = 0;
    for (const auto& slot : ordered) {
      if (moveSlot(previous, current, slot)) ++moved;
    }
    return moved;
  });
}

bool RunnerCommandJournal::moveSlot(const RunnerConnectionIdentity& previous, const RunnerConnectionIdentity& current,
                                    std::string_view slot) {
  const std::string from = pendingKey(previous, slot);
  const std::string to = pendingKey(current, slot);
  // A command being sent will be cleared under its old key, so moving it now would make that
  // `clear` fail.
  if (inFlightKeys_.count(from) || inFlightKeys_.count(to)) return false;
  const auto stored = storage_->retrieveString(from);
  if (!stored) return false;
  // This check can itself delete the old entry when a submit has lost its attachments; there is
  // then nothing left to move.
  if (!isValidPending(previous, slot)) return false;
  // A command already waiting under the new key wins, and the old one stays where it is.
  if (storage_->retrieveString(to)) return false;
  // Written before the old entry is deleted, so an interruption leaves two copies and not none.
  // The text is copied unchanged, so the command id still matches its entry in `heldParts_`.
  storage_->storeString(to, *stored);
  storage_->deleteItem(from);
  return true;
}

// Turns the exceptions for a malformed or misplaced command into false, so one bad entry does not
// stop `movePending` from handling the remaining slots.
bool RunnerCommandJournal::isValidPending(const RunnerConnectionIdentity& identity, std::string_view slot) {
  try {
    return read(identity, slot).has_value();
  } catch (const std::invalid_argument&) {
    return false;
  } catch (const std::logic_error&) {
    return false;
  } catch (const WireFormatError&) {
    return false;
  }
}

// Emits the account's saved conversations minus those being sent. The work starts when the flow is
// collected, and the lambdas capture `this`, so the journal must outlive the collection.
platform::Flow<std::set<std::string>> RunnerCommandJournal::undelivered(const std::string& accountId) {
  return platform::Flow<std::set<std::string>>([this, accountId](const platform::Flow<std::set<std::string>>::Emit& emit) {
    // Loaded first, so the first value already reflects storage and not an account that is still
    // unknown.
    mutex_.withLock([&] { loadSaved(accountId); });
    auto saved = platform::map(savedConversations_.asFlow(), [accountId](const SavedSets& sets) {
      const auto found = sets.find(accountId);
      return found == sets.end() ? std::set<std::string>{} : found->second;
    });
    // Either change triggers a new value, read from both states as they stand now: the two
    // inputs arrive on separate tasks, and a value built from one stale input would report a
    // command that was cleared just before its slot was unmarked.
    auto undeliveredSets = platform::combineDistinct(
        std::move(saved), inFlightSlots_.asFlow(),
        [this, accountId](const std::set<std::string>&, const std::set<std::string>&) {
          const SavedSets sets = savedConversations_.value();
          const auto found = sets.find(accountId);
          const std::set<std::string> stored = found == sets.end() ? std::set<std::string>{} : found->second;
          const std::set<std::string> executing = inFlightSlots_.value();
          std::set<std::string> out;
          // Needs sorted input, which std::set provides. With A and B saved and B in flight, the
          // result is A.
          std::set_difference(stored.begin(), stored.end(), executing.begin(), executing.end(),
                              std::inserter(out, out.end()));
          return out;
        });
    undeliveredSets.collect(emit);
  });
}

}  // namespace vorla::runner
