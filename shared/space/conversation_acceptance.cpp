/*
 * Checks a decoded record against three things: the reader's access, the record's own metadata and
 * the root it hangs from. The root comes first, because its turns, message ids, times and audience
 * are what messages and drafts are then measured against. Each function takes plaintext through
 * JSON parsing and a lenient decode before it tests the fields. For a root or a message a broken
 * rule ends the call, while trouble with a draft is turned into a result value.
 */
#include "shared/space/conversation_acceptance.hpp"

#include <stdexcept>
#include <unordered_set>

#include "platform/core/errors.hpp"
#include "shared/model/uuid.hpp"
#include "shared/space/space_checks.hpp"

namespace vorla::space {

namespace {

using encryption::SpaceRecordKind;
using runner::RunnerTurnStatus;

// The range starts at 1, so a time, generation or grant revision of 0 is refused along with
// negative values.
bool isSafe(std::int64_t value) { return value >= 1 && value <= kMaxSafeInteger; }

bool isKind(const SpaceRecordMetadata& record, SpaceRecordKind kind) {
  return record.kind == encryption::wireValue(kind);
}

bool isPersonal(const runner::RunnerAudience& audience) {
  return std::holds_alternative<runner::RunnerAudiencePersonal>(audience.value);
}

}  // namespace

PublicHistory acceptRoot(const ConversationHistoryAccess& access, const SpaceRecordMetadata& record,
                         const platform::Bytes& plaintext) {
  check(isKind(record, SpaceRecordKind::CONVERSATION) && !record.parentId);
  const runner::Json json = parseConversationBody(plaintext);
  PublicHistory root = decodeConversationJson(json, [](const runner::Json& value) {
    return runner::decodeWire<PublicHistory>(value, runner::lenientReplies());
  });
  // A lower bound, not an equality: a root in a newer format is still read, through the lenient
  // decode above.
  check(root.version >= kConversationFormatVersion);
  check(root.id == record.objectId);
  // The root's own revision must lie below that of the record carrying it: 4 inside a record at 5
  // passes, 5 inside 5 fails.
  check(root.revision >= 0 && root.revision <= kMaxSafeInteger - 1 && root.revision < record.revision);
  check(!root.createdAtMs || isSafe(*root.createdAtMs));
  check(!root.lastActivityAtMs || isSafe(*root.lastActivityAtMs));
  check(!root.createdAtMs || !root.lastActivityAtMs || *root.lastActivityAtMs >= *root.createdAtMs);
  model::requireCanonicalUuid(root.familyId);
  if (const auto* personal = std::get_if<runner::RunnerAudiencePersonal>(&root.audience.value)) {
    check(personal->accountId == access.accountId && record.spaceId == access.personalSpaceId);
  } else {
    const auto& family = std::get<runner::RunnerAudienceFamily>(root.audience.value);
    // The optional family id is tested before it is dereferenced, so an account without a family
    // fails here on any family root.
    check(access.familyId && family.familyId == *access.familyId && root.familyId == *access.familyId &&
          record.spaceId == *access.familyId);
  }
  // The set holds views into root.messageIds, so that list must not change while the set is in
  // use.
  std::unordered_set<std::string_view> seen;
  for (const auto& messageId : root.messageIds) {
    model::requireCanonicalUuid(messageId);
    check(seen.insert(messageId).second);
  }
  // At most one turn may be busy; a root with none is fine.
  int busy = 0;
  for (const auto& entry : root.turns) busy += runner::isBusy(entry.second.status) ? 1 : 0;
  check(busy <= 1);
  for (const auto& [turnId, turn] : root.turns) {
    model::requireCanonicalUuid(turnId);
    model::requireCanonicalUuid(turn.authorId);
    // A turn cannot be newer than its root, so a root at revision 0 is accepted only without
    // turns.
    check(turn.revision >= 1 && turn.revision <= root.revision);
    check(isSafe(turn.generation) && isSafe(turn.grantRevision));
  }
  return root;
}

runner::RunnerMessage acceptMessage(encryption::ICryptoBox& crypto, const PublicHistory& root,
                                    std::int32_t expectedIndex, const SpaceRecordMetadata& record,
                                    const platform::Bytes& plaintext, const ReplyRenderCheck& render) {
  check(isKind(record, SpaceRecordKind::MESSAGE_EVENT) && record.parentId == root.id);
  const runner::Json json = parseConversationBody(plaintext);
  HistoryMessage message = decodeConversationJson(json, [](const runner::Json& value) {
    return runner::decodeWire<HistoryMessage>(value, runner::lenientReplies());
  });
  check(message.version >= kConversationFormatVersion && message.id == record.objectId &&
        message.conversationId == root.id && message.position == expectedIndex);
  runner::RunnerMessage& m = message.message;
  // A message without a time skips this window; one with a time must fall between the root's
  // creation, if known, and its last activity, both ends included.
  if (m.createdAtMs) {
    check(isSafe(*m.createdAtMs));
    check(!root.createdAtMs || *m.createdAtMs >= *root.createdAtMs);
    if (!root.lastActivityAtMs) throw platform::IllegalArgumentError("Required value was null.");
    check(*m.createdAtMs <= *root.lastActivityAtMs);
  }
  const HistoryTurn& turn = root.turns.at(m.turnId);
  check(m.authorId == turn.authorId);
  if (m.assistant) {
    // A reply is expected only once its turn is published; a cancelled turn may keep one in a
    // personal conversation, but not in a family one.
    check(turn.status == RunnerTurnStatus::PUBLISHED ||
          (turn.status == RunnerTurnStatus::CANCELLED && isPersonal(root.audience)));
  }
  check(m.text.size() <= (m.assistant ? kMaxAssistantTextBytes : kMaxUserTextBytes));
  if (m.assistant) {
    // Empty text is refused only for a published personal reply: personal and cancelled gives
    // true, family and published gives true, personal and published gives false.
    render(m.text, m.eventsJson, turn.status == RunnerTurnStatus::CANCELLED || !isPersonal(root.audience));
    check(m.attachments.empty());
  } else {
    check(!m.eventsJson);
  }
  // The object id is recomputed from the conversation, turn and role, which ties the record to
  // that one place in the conversation.
  check(record.objectId == messageObjectId(crypto, root.id, m.turnId, m.assistant));
  // `m` is a reference into the local `message`, so without the move the return would copy the
  // text.
  return std::move(m);
}

PrivateDraft acceptPrivateRecord(const ConversationHistoryAccess& access, const PublicHistory& root,
                                 const std::string& turnId, const SpaceRecordMetadata& record,
                                 const platform::Bytes& plaintext, const ReplyRenderCheck& render,
                                 const DraftDigest& digest) {
  check(isKind(record, SpaceRecordKind::PRIVATE_CONVERSATION) && !record.parentId &&
        record.createdBy == access.accountId);
  const runner::Json json = parseConversationBody(plaintext);
  PrivateBinding binding = decodeConversationJson(json, [](const runner::Json& value) {
    return runner::decodeWire<PrivateBinding>(value, runner::lenientReplies());
  });
  check(binding.version >= kConversationFormatVersion && binding.conversationId == root.id &&
        binding.accountId == access.accountId);
  // Looked up outside the guard below, so a turn the root lacks fails the call instead of counting
  // as a held-back draft.
  const HistoryTurn& turn = root.turns.at(turnId);
  // A newer or extended private record never fails the read: its drafts are held back.
  try {
    // Older versions have already failed above, so only a newer one gets here; the throw leads to
    // HeldBack.
    if (binding.version != kConversationFormatVersion) throw platform::IllegalArgumentError();
    PrivateHistory history = runner::decodeWire<PrivateHistory>(json, runner::exactReplies());
    const RawJson* entry = history.drafts.find(turnId);
    if (entry == nullptr) return private_draft::None{};
    HistoryDraft draft = runner::decodeWire<HistoryDraft>(entry->value, runner::exactReplies());
    // All three numbers must match: a draft at generation 2 for a turn now at generation 3 is
    // stale and counts as None, not as held back.
    if (draft.revision != turn.revision || draft.generation != turn.generation ||
        draft.grantRevision != turn.grantRevision) {
      return private_draft::None{};
    }
    render(draft.text, draft.eventsJson, true);
    // Computed before the return moves the text and events out of `draft`.
    std::string draftDigest = digest(draft.text, draft.eventsJson);
    return private_draft::Found{std::move(draft.text), std::move(draft.eventsJson), std::move(draftDigest)};
  } catch (const platform::JsonError&) {
    // Only these two exception types become HeldBack; others thrown inside the guard leave the
    // function.
    return private_draft::HeldBack{};
  } catch (const std::invalid_argument&) {
    return private_draft::HeldBack{};
  }
}

}  // namespace vorla::space
