// Conversations kept as space records: the personal one in its account's personal space, under
// the key the account's approved grant opens, and the family's in the family's space, under the
// key the runner's own envelope opens; each written as the family's runner, signed under the
// family list head the writing member last anchored.
#include "platform/bytes/hex.hpp"
#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/runner/reply_content.hpp"
#include "shared/space/conversation_metadata_store.hpp"
#include "shared/space/conversation_records.hpp"
#include "shared/space/derived_ids.hpp"
#include "testing/runner/runner_core.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::localservices {

using namespace runner_stand_in;
using Opened = LocalRunner::Core::Opened;
using Authority = LocalRunner::Core::Authority;
using Personal = LocalRunner::Core::Personal;

// The space key of the epoch, opened from the grant's history; none when it has no envelope
// for the epoch or that one does not open.
std::optional<Bytes> LocalRunner::Core::epochKey(const std::string& accountId, const std::string& spaceId,
                                                 const LocalRunner::PersonalGrant& grant, std::int64_t epoch) const {
  auto personal = personals.find(accountId);
  if (personal == personals.end() || !grant.history.is_array()) return std::nullopt;
  for (const auto& entry : grant.history) {
    if (!entry.is_object() || entry.value("epoch", Json()) != Json(epoch)) continue;
    const Json ciphertext = entry.value("ciphertext", Json());
    if (!ciphertext.is_string()) return std::nullopt;
    std::string hex = ciphertext.get<std::string>();
    if (hex.rfind("\\x", 0) == 0) hex.erase(0, 2);
    try {
      return openEnvelope(personal->second, spaceId, epoch, hex);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// A space key envelope (hex) sealed to the account's recipient; throws when it does not open.
Bytes LocalRunner::Core::openEnvelope(const Personal& personal, const std::string& spaceId, std::int64_t epoch,
                                      const std::string& envelopeHex) const {
  return encryption::SpaceKeyEnvelopeCodec(crypto).open(
      platform::fromHex(envelopeHex),
      encryption::SpaceKeyEnvelopeContext(spaceId, epoch, personal.recipientKeyId,
                                          encryption::SpaceKeyRecipientKind::RUNNER),
      personal.seed);
}

std::optional<LocalRunner::PersonalGrant> LocalRunner::Core::grantOf(const std::string& accountId,
                                                                     const std::string& enrollmentId) {
  return personalGrants ? personalGrants(accountId, enrollmentId) : std::nullopt;
}

// The family space key of the epoch, opened from the envelope the space keeps for the
// enrollment's recipient (the runner's encryption key); none without one or when it does not
// open.
std::optional<Bytes> LocalRunner::Core::familyKey(const std::string& familyId, const std::string& enrollmentId,
                                                  std::int64_t epoch) const {
  if (recordStore == nullptr) return std::nullopt;
  for (const auto& envelope : recordStore->envelopesFor(familyId, enrollmentId)) {
    if (envelope.epoch != epoch) continue;
    std::string hex = envelope.ciphertext;
    if (hex.rfind("\\x", 0) == 0) hex.erase(0, 2);
    try {
      return encryption::SpaceKeyEnvelopeCodec(crypto).open(
          platform::fromHex(hex),
          encryption::SpaceKeyEnvelopeContext(familyId, epoch, enrollmentId, encryption::SpaceKeyRecipientKind::RUNNER),
          frameSeed);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The key of the epoch of a space the runner reads and writes for the account through the
// enrollment: its personal space's from the approved grant, the enrollment's family space's
// from the runner's own envelope.
std::optional<Bytes> LocalRunner::Core::spaceKey(const std::string& accountId, const std::string& enrollmentId,
                                                 const std::string& spaceId, std::int64_t epoch) {
  if (auto personal = personals.find(accountId); personal != personals.end() && personal->second.spaceId == spaceId) {
    const auto grant = grantOf(accountId, enrollmentId);
    return grant ? epochKey(accountId, spaceId, *grant, epoch) : std::nullopt;
  }
  const auto enrollment = enrollments.find(enrollmentId);
  if (enrollment != enrollments.end() && !enrollment->second.familyId.empty() &&
      enrollment->second.familyId == spaceId) {
    return familyKey(spaceId, enrollmentId, epoch);
  }
  return std::nullopt;
}

// A root a device of the account created in its personal space, or a member's device in the
// family's space, not taken over yet, becomes the runner's conversation: of that audience,
// with no turn and no message so far.
std::map<std::string, Conversation>::iterator LocalRunner::Core::adopt(const Opened& opened, const std::string& id) {
  if (recordStore == nullptr) return conversations.end();
  std::vector<std::string> spaces;
  if (auto personal = personals.find(opened.accountId); personal != personals.end())
    spaces.push_back(personal->second.spaceId);
  if (!opened.familyId.empty()) spaces.push_back(opened.familyId);
  std::optional<space::EncryptedSpaceRecord> stored;
  std::string spaceId;
  for (const std::string& candidate : spaces) {
    stored = recordStore->stored(candidate, id);
    if (stored) {
      spaceId = candidate;
      break;
    }
  }
  if (!stored || stored->kind != encryption::wireValue(encryption::SpaceRecordKind::CONVERSATION) || stored->parentId) {
    return conversations.end();
  }
  const bool family = spaceId == opened.familyId;
  const std::optional<space::PublicHistory> opens = openRoot(*stored, opened.accountId, opened.enrollment.id);
  if (!opens) return conversations.end();
  const space::PublicHistory& root = *opens;
  const auto* personalAudience = std::get_if<runner::RunnerAudiencePersonal>(&root.audience.value);
  const auto* familyAudience = std::get_if<runner::RunnerAudienceFamily>(&root.audience.value);
  const bool audienceFits = family ? familyAudience && familyAudience->familyId == opened.familyId
                                   : personalAudience && personalAudience->accountId == opened.accountId;
  if (root.id != id || !audienceFits || !root.turns.empty() || !root.messageIds.empty()) {
    return conversations.end();
  }
  Conversation conversation{id, root.audience};
  conversation.revision = root.revision;
  conversation.createdAtMs = root.createdAtMs.value_or(now());
  conversation.lastActivityAtMs = std::max(conversation.createdAtMs, root.lastActivityAtMs.value_or(0));
  conversation.title = root.title;
  conversation.kept =
      Kept{spaceId, opened.accountId, opened.enrollment.id, root.familyId, stored->createdBy, stored->revision};
  return conversations.emplace(id, std::move(conversation)).first;
}

// The root a stored conversation record holds, opened with the key of its space and epoch
// through the enrollment; "authority_unavailable" without that key, none when it does not open
// or decode.
std::optional<space::PublicHistory> LocalRunner::Core::openRoot(const space::EncryptedSpaceRecord& stored,
                                                                const std::string& accountId,
                                                                const std::string& enrollmentId) {
  std::optional<Bytes> key = spaceKey(accountId, enrollmentId, stored.spaceId, stored.epoch);
  if (!key) throw CommandError{"authority_unavailable"};
  const std::optional<Bytes> signedPayload = openSigned(stored, std::move(*key));
  if (!signedPayload) return std::nullopt;
  try {
    const std::string payload(signedPayload->begin(), signedPayload->end());
    return runner::decodeWire<space::PublicHistory>(runner::parseWireJson(payload), runner::lenientReplies());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A kept conversation is its root record, and the runner is not its only writer: a device's
// deletion writes the root one last time (its busy turns cancelled, its revision one step on)
// before the backend holds it back, and the deletion's undo brings that root back. So before
// the runner acts on a conversation it takes over a root that moved on since its own last
// write: the revision, and the status and revision of each turn. A root the space no longer
// holds (deleted) is a conversation the runner no longer has; false then.
bool LocalRunner::Core::follow(Conversation& conversation) {
  if (!conversation.kept || recordStore == nullptr) return true;
  Kept& kept = *conversation.kept;
  const auto stored = recordStore->stored(kept.spaceId, conversation.id);
  if (!stored) return false;
  if (stored->revision == kept.rootRecordRevision) return true;
  const std::optional<space::PublicHistory> root = openRoot(*stored, kept.accountId, kept.enrollmentId);
  if (!root || root->id != conversation.id || !(root->audience == conversation.audience)) return false;
  conversation.revision = root->revision;
  conversation.lastActivityAtMs = std::max(conversation.lastActivityAtMs, root->lastActivityAtMs.value_or(0));
  for (Turn& turn : conversation.turns) {
    if (const space::HistoryTurn* written = root->turns.find(turn.id)) {
      turn.status = written->status;
      turn.revision = written->revision;
    }
  }
  kept.rootRecordRevision = stored->revision;
  return true;
}

// The family list head the account last anchored with this runner.
std::optional<encryption::Head> LocalRunner::Core::familyHead(const std::string& accountId,
                                                              const std::string& familyId) const {
  auto found = anchored.find(accountId);
  if (found == anchored.end()) return std::nullopt;
  for (const auto& head : found->second) {
    if (head.listKind != 2 || head.listId != familyId) continue;
    try {
      return encryption::Head{static_cast<std::uint32_t>(head.incarnation), static_cast<std::uint64_t>(head.seq),
                              encryption::ListBytes(platform::fromHex(head.hash))};
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// None when the grant gives no key for the current epoch or no family head is anchored.
std::optional<LocalRunner::Core::Authority> LocalRunner::Core::authorityOver(const std::string& accountId,
                                                                             const std::string& enrollmentId,
                                                                             const std::string& spaceId) {
  const auto status = recordStore->statusOf(spaceId);
  const std::int64_t epoch = status ? status->epoch : 1;
  std::optional<Bytes> key = spaceKey(accountId, enrollmentId, spaceId, epoch);
  const auto enrollment = enrollments.find(enrollmentId);
  const std::string familyId = enrollment == enrollments.end() ? std::string() : enrollment->second.familyId;
  const auto head = familyId.empty() ? std::nullopt : familyHead(accountId, familyId);
  if (!key || !head) {
    if (key) crypto->wipe(*key);
    return std::nullopt;
  }
  return Authority{
      epoch, std::move(*key),
      encryption::RecordSigner{encryption::RecordAuthor::RUNNER, uuidBytes(enrollmentId), uuidBytes(familyId), *head}};
}

bool LocalRunner::Core::canHoldDraftFor(const std::string& authorId, const std::string& enrollmentId) {
  if (recordStore == nullptr) return true;
  const auto personal = personals.find(authorId);
  if (personal == personals.end()) return false;
  std::optional<Authority> authority = authorityOver(authorId, enrollmentId, personal->second.spaceId);
  if (!authority) return false;
  crypto->wipe(authority->key);
  return true;
}

// The record of `metadata` holding `plaintext`, signed and sealed under the authority.
space::EncryptedSpaceRecord LocalRunner::Core::sealAsRunner(const space::SpaceRecordMetadata& metadata,
                                                            const Json& plaintext, const Authority& authority) {
  const std::string text = runner::compactJson(plaintext);
  return sealAsRunner(metadata, Bytes(text.begin(), text.end()), authority);
}

// The same for a body the app's own record codec wrote.
space::EncryptedSpaceRecord LocalRunner::Core::sealAsRunner(const space::SpaceRecordMetadata& metadata,
                                                            const Bytes& body, const Authority& authority) {
  const encryption::SpaceRecordContext context = metadata.context();
  encryption::SpaceContentCipher cipher(crypto);
  Bytes inner =
      encryption::SpaceRecordSignature(crypto).wrap(cipher.header(context), authority.signer, body, signingSecretKey);
  const Bytes sealed = cipher.encrypt(context, authority.key, inner);
  crypto->wipe(inner);
  return space::EncryptedSpaceRecord{metadata.spaceId,   metadata.objectId,  metadata.kind,
                                     metadata.parentId,  metadata.epoch,     metadata.revision,
                                     metadata.createdBy, metadata.updatedBy, platform::toHex(sealed)};
}

// The account's personal space while the runner keeps records and has a recipient there.
std::optional<std::string> LocalRunner::Core::keptPersonalSpace(const std::string& accountId) const {
  if (recordStore == nullptr) return std::nullopt;
  const auto personal = personals.find(accountId);
  if (personal == personals.end()) return std::nullopt;
  return personal->second.spaceId;
}

void LocalRunner::Core::keep(Conversation& conversation, const std::string& writer, std::int64_t movedFrom) {
  if (!conversation.kept || recordStore == nullptr) return;
  Kept& kept = *conversation.kept;
  // A family conversation is written for the member whose command (or whose turn) changed it.
  const std::string& account = conversation.isFamily() ? writer : kept.accountId;
  std::optional<Authority> authority = authorityOver(account, kept.enrollmentId, kept.spaceId);
  if (!authority) throw CommandError{"authority_unavailable", true};
  const std::int64_t epoch = authority->epoch;
  Bytes* key = &authority->key;
  const auto write = [&](space::SpaceRecordMetadata metadata, const Json& plaintext, std::int64_t from = 0) {
    const auto current = recordStore->stored(metadata.spaceId, metadata.objectId);
    const std::int64_t expected = current ? current->revision : 0;
    metadata.revision = (current ? expected : from) + 1;
    if (current) metadata.createdBy = current->createdBy;
    const auto sealed = sealAsRunner(metadata, plaintext, *authority);
    const auto written = current || from == 0 ? recordStore->putAt(sealed, expected) : recordStore->putMoved(sealed);
    if (!written) throw CommandError{"state_conflict", true};
    return *written;
  };
  try {
    // Only over the root the runner last wrote or took over: one a device wrote since (or
    // deleted) is not overwritten with what the runner held before, nor are messages added to it.
    if (kept.rootRecordRevision != 0) {
      const auto current = recordStore->stored(kept.spaceId, conversation.id);
      if (!current || current->revision != kept.rootRecordRevision) throw CommandError{"state_conflict", true};
    }
    space::PublicHistory root;
    root.id = conversation.id;
    root.audience = conversation.audience;
    root.familyId = kept.familyId;
    root.revision = conversation.revision;
    root.createdAtMs = conversation.createdAtMs;
    root.lastActivityAtMs = conversation.lastActivityAtMs;
    root.title = conversation.title;
    for (std::size_t i = 0; i < conversation.messages.size(); ++i) {
      const runner::RunnerMessage& message = conversation.messages[i];
      space::HistoryMessage record;
      record.id = space::messageObjectId(*crypto, conversation.id, message.turnId, message.assistant);
      record.conversationId = conversation.id;
      record.position = static_cast<std::int32_t>(i);
      record.message = message;
      root.messageIds.push_back(record.id);
      if (i < kept.writtenMessages) continue;
      write({kept.spaceId, record.id, encryption::wireValue(encryption::SpaceRecordKind::MESSAGE_EVENT),
             conversation.id, epoch, 0, account, account},
            runner::encodeWire(record));
    }
    for (const Turn& turn : conversation.turns) {
      root.turns.put(
          turn.id, space::HistoryTurn{turn.authorId, turn.grantRevision, turn.generation, turn.status, turn.revision});
    }
    keepDrafts(conversation);
    kept.rootRecordRevision =
        write({kept.spaceId, conversation.id, encryption::wireValue(encryption::SpaceRecordKind::CONVERSATION),
               std::nullopt, epoch, 0, kept.createdBy, account},
              runner::encodeWire(root), movedFrom);
    kept.writtenMessages = conversation.messages.size();
  } catch (...) {
    crypto->wipe(*key);
    throw;
  }
  crypto->wipe(*key);
}

// The draft of a reply that waits for its asker's review, as only the asker may read it: the
// private record of the conversation in the asker's personal space, sealed under that space's
// key from the asker's grant and signed as the family's runner. Written before the root that
// names the turn; a write that finds another revision fails the command.
void LocalRunner::Core::keepDrafts(const Conversation& conversation) {
  const Kept& kept = *conversation.kept;
  std::map<std::string, std::vector<const Turn*>> waiting;  // by author
  for (const Turn& turn : conversation.turns) {
    if (turn.status == RunnerTurnStatus::AWAITING_REVIEW) waiting[turn.authorId].push_back(&turn);
  }
  for (const auto& [authorId, turns] : waiting) {
    const auto personal = personals.find(authorId);
    if (personal == personals.end()) throw CommandError{"authority_unavailable", true};
    const std::string spaceId = personal->second.spaceId;
    std::optional<Authority> authority = authorityOver(authorId, kept.enrollmentId, spaceId);
    if (!authority) throw CommandError{"authority_unavailable", true};
    try {
      space::PrivateHistory history;
      history.conversationId = conversation.id;
      history.accountId = authorId;
      for (const Turn* turn : turns) {
        space::HistoryDraft draft{turn->generation, turn->grantRevision, turn->revision, turn->script.replyText(),
                                  runner::encodeReplyEvents(turn->script.events)};
        history.drafts.put(turn->id, runner::RawJson{runner::encodeWire(draft)});
      }
      const std::string objectId = space::privateRecordObjectId(*crypto, conversation.id, authorId);
      const auto current = recordStore->stored(spaceId, objectId);
      const std::int64_t expected = current ? current->revision : 0;
      const space::SpaceRecordMetadata metadata{
          spaceId,      objectId,         encryption::wireValue(encryption::SpaceRecordKind::PRIVATE_CONVERSATION),
          std::nullopt, authority->epoch, expected + 1,
          authorId,     authorId};
      if (!recordStore->putAt(sealAsRunner(metadata, runner::encodeWire(history), *authority), expected))
        throw CommandError{"state_conflict", true};
    } catch (...) {
      crypto->wipe(authority->key);
      throw;
    }
    crypto->wipe(authority->key);
  }
}

// The signed payload of a stored record, opened with the space key of its epoch from the
// grant; none when it does not open.
std::optional<Bytes> LocalRunner::Core::openAsRunner(const space::EncryptedSpaceRecord& stored, const Kept& kept) {
  const auto grant = grantOf(kept.accountId, kept.enrollmentId);
  std::optional<Bytes> key = grant ? epochKey(kept.accountId, kept.spaceId, *grant, stored.epoch) : std::nullopt;
  if (!key) return std::nullopt;
  return openSigned(stored, std::move(*key));
}

std::optional<Bytes> LocalRunner::Core::openSigned(const space::EncryptedSpaceRecord& stored, Bytes key) {
  try {
    encryption::SpaceContentCipher cipher(crypto);
    Bytes inner = cipher.decrypt(stored.metadata().context(), key, platform::fromHex(stored.ciphertext));
    crypto->wipe(key);
    encryption::SignedRecord signedRecord = encryption::SpaceRecordSignature(crypto).decode(inner);
    crypto->wipe(inner);
    return std::move(signedRecord.payload);
  } catch (const std::exception&) {
    crypto->wipe(key);
    return std::nullopt;
  }
}

// A kept personal conversation that moved to the family: its messages and root are written
// into the family's space, as the family's runner for the member who moved it, and then taken
// out of the personal space with the chat's labels there. A write that fails takes out what it
// wrote and fails the move.
void LocalRunner::Core::rehome(Conversation& conversation, const Opened& opened) {
  const Kept personal = *conversation.kept;
  std::vector<std::string> ids{conversation.id};
  for (const auto& message : conversation.messages)
    ids.push_back(space::messageObjectId(*crypto, conversation.id, message.turnId, message.assistant));
  conversation.kept =
      Kept{opened.familyId, opened.accountId, opened.enrollment.id, personal.familyId, personal.createdBy};
  // The move is one step of the store's: its saved state never holds the chat in both spaces.
  const SpaceRecordStandIn::Batch batch(*recordStore);
  try {
    keep(conversation, opened.accountId, personal.rootRecordRevision);
  } catch (...) {
    for (const auto& id : ids) recordStore->remove(opened.familyId, id);
    throw;
  }
  for (const auto& id : ids) recordStore->remove(personal.spaceId, id);
  // Nothing of the chat stays in the personal space: its labels there (title, pin, linked notes)
  // go with it; the family's labels are its members' own.
  recordStore->remove(personal.spaceId,
                      space::ConversationMetadataStore::labelsObjectId(*crypto, conversation.id, personal.spaceId));
}

}  // namespace vorla::localservices
