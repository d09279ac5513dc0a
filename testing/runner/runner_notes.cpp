// What the runner writes besides a conversation: the held note of a personal message that names a
// weekday with the home line placing it, and the action proposals it files and decides.
#include "platform/bytes/hex.hpp"
#include "platform/time/iso8601.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/note/home_codec.hpp"
#include "shared/note/note_codec.hpp"
#include "shared/space/conversation_records.hpp"
#include "shared/space/derived_ids.hpp"
#include "testing/runner/runner_core.hpp"
#include "testing/runner/runner_titles.hpp"
#include "testing/runner/weekday_wake.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::localservices {

using namespace runner_stand_in;
namespace reply = runner::reply;
using Opened = LocalRunner::Core::Opened;
using Authority = LocalRunner::Core::Authority;

// Stores `body` as revision expected + 1 of the proposal, as the family's runner; its revision.
std::int64_t LocalRunner::Core::storeProposal(const std::string& accountId, const std::string& enrollmentId,
                                              const std::string& spaceId, const std::string& proposalId,
                                              const Json& body, std::int64_t expected, const std::string& createdBy) {
  std::optional<Authority> authority = authorityOver(accountId, enrollmentId, spaceId);
  if (!authority) throw CommandError{"authority_unavailable"};
  const space::SpaceRecordMetadata metadata{
      spaceId,      proposalId,       encryption::wireValue(encryption::SpaceRecordKind::ACTION_PROPOSAL),
      std::nullopt, authority->epoch, expected + 1,
      createdBy,    accountId};
  std::optional<std::int64_t> written;
  try {
    written = recordStore->putAt(sealAsRunner(metadata, body, *authority), expected);
  } catch (...) {
    crypto->wipe(authority->key);
    throw;
  }
  crypto->wipe(authority->key);
  if (!written) throw CommandError{"state_conflict"};
  return *written;
}

// Decides a stored proposal as a host does: the proposal must be the account's, at the
// expected revision; its record is written at the next revision with the new state and the
// time of the decision.
runner::RunnerReply LocalRunner::Core::decideProposal(const Opened& opened, const std::string& spaceId,
                                                      const std::string& proposalId, std::int64_t expected,
                                                      const std::string& state) {
  const auto stored = recordStore->stored(spaceId, proposalId);
  if (!stored || stored->kind != encryption::wireValue(encryption::SpaceRecordKind::ACTION_PROPOSAL) ||
      stored->parentId) {
    throw CommandError{"invalid_request"};
  }
  if (stored->revision != expected) throw CommandError{"state_conflict"};
  const auto grant = grantOf(opened.accountId, opened.enrollment.id);
  std::optional<Bytes> key = grant ? epochKey(opened.accountId, spaceId, *grant, stored->epoch) : std::nullopt;
  if (!key) throw CommandError{"authority_unavailable"};
  Json body;
  try {
    encryption::SpaceContentCipher cipher(crypto);
    Bytes inner = cipher.decrypt(stored->metadata().context(), *key, platform::fromHex(stored->ciphertext));
    crypto->wipe(*key);
    encryption::SignedRecord signedRecord = encryption::SpaceRecordSignature(crypto).decode(inner);
    crypto->wipe(inner);
    body = runner::parseWireJson(
        std::string_view(reinterpret_cast<const char*>(signedRecord.payload.data()), signedRecord.payload.size()));
    crypto->wipe(signedRecord.payload);
  } catch (const std::exception&) {
    crypto->wipe(*key);
    throw CommandError{"invalid_request"};
  }
  if (!body.is_object()) throw CommandError{"invalid_request"};
  body["state"] = state;
  body["decided_at"] = platform::formatInstant(platform::Instant{platform::Millis{now()}});
  const std::int64_t revision =
      storeProposal(opened.accountId, opened.enrollment.id, spaceId, proposalId, body, expected, stored->createdBy);
  return reply::ActionProposal{proposalId, revision, state, std::nullopt};
}

// As a host does for a personal message that names a weekday ("Dentist Thursday at 3"),
// once its reply is published: a HELD note of the message's text, waking at 18:00 local on
// the evening before that day, sourced from the message, and the account's home placing it.
// The note's id is derived from the turn, so a turn gets one note however often this runs.
// A write that finds another revision fails the turn's end and undoes it.
void LocalRunner::Core::noteTurn(Conversation& conversation, const Turn& turn) {
  if (!conversation.kept || recordStore == nullptr || turn.status != RunnerTurnStatus::PUBLISHED ||
      !std::holds_alternative<runner::RunnerAudiencePersonal>(conversation.audience.value)) {
    return;
  }
  const auto asked = std::find_if(conversation.messages.begin(), conversation.messages.end(),
                                  [&](const runner::RunnerMessage& m) { return m.turnId == turn.id && !m.assistant; });
  if (asked == conversation.messages.end()) return;
  const auto wake = weekdayWakeMs(asked->text, now(), platform::currentTimeZone());
  if (!wake) return;
  const Kept& kept = *conversation.kept;
  const std::string noteId = space::derivedObjectId(*crypto, "vorla-runner-note ", conversation.id, turn.id, 0);
  if (recordStore->stored(kept.spaceId, noteId)) return;
  const std::string messageId = space::messageObjectId(*crypto, conversation.id, turn.id, false);
  note::NotePayload payload;
  payload.text = cutUtf8(asked->text, note::NoteCodec::MAX_TEXT_BYTES);
  payload.wake = *wake;
  payload.wakeBasis = {note::NoteWakeBasis{note::NoteBasisKind::MESSAGE, std::nullopt, messageId}};
  payload.sources = {note::NoteSource{conversation.id, {messageId}, std::nullopt, std::nullopt, std::nullopt}};
  payload.weight = 0.5;
  payload.size = note::NoteSize::COMPACT;
  payload.state = note::NoteState::HELD;
  payload = payload.versioned();
  Bytes body;
  try {
    body = note::NoteCodec::shared().encode(payload, note::Json::object());
  } catch (const std::exception&) {
    return;  // a text the note record cannot hold: no note
  }
  std::optional<Authority> authority = authorityOver(kept.accountId, kept.enrollmentId, kept.spaceId);
  if (!authority) throw CommandError{"authority_unavailable", true};
  try {
    const space::SpaceRecordMetadata metadata{
        kept.spaceId,   noteId,           encryption::wireValue(encryption::SpaceRecordKind::NOTE),
        std::nullopt,   authority->epoch, 1,
        kept.accountId, kept.accountId};
    const auto written = recordStore->putAt(sealAsRunner(metadata, body, *authority), 0);
    if (!written) throw CommandError{"state_conflict", true};
    placeOnHome(kept, noteId, *written, *authority);
  } catch (...) {
    crypto->wipe(authority->key);
    throw;
  }
  crypto->wipe(authority->key);
}

// The account's home, kept by the runner under an id derived from the space: a "## Coming up"
// section whose lines place the notes the runner wrote, in the order written. A stored home
// that does not read as a version-1 document is written afresh.
void LocalRunner::Core::placeOnHome(const Kept& kept, const std::string& noteId, std::int64_t noteRevision,
                                    const Authority& authority) {
  const std::string homeId = space::derivedObjectId(*crypto, "vorla-runner-home ", kept.spaceId, kept.accountId, 0);
  const auto stored = recordStore->stored(kept.spaceId, homeId);
  note::HomeDoc home{note::HomeDoc::CURRENT_VERSION, "## Coming up", {}};
  if (stored) {
    if (auto payload = openAsRunner(*stored, kept)) {
      try {
        const auto read = note::HomeCodec::shared().decodePayload(*payload);
        if (read && !read->second && read->first.version == note::HomeDoc::CURRENT_VERSION) home = read->first;
      } catch (const std::exception&) {
      }
      crypto->wipe(*payload);
    }
  }
  for (const auto& basis : home.basedOn)
    if (basis.spaceId == kept.spaceId && basis.noteId == noteId) return;
  home.doc += "\n<Note id=\"" + noteId + "\"/>";
  home.basedOn.push_back(note::HomeBasis{kept.spaceId, noteId, noteRevision});
  if (!note::HomeCodec::shared().valid(home)) return;  // a home too large to hold one more line
  const std::int64_t expected = stored ? stored->revision : 0;
  const space::SpaceRecordMetadata metadata{kept.spaceId,
                                            homeId,
                                            encryption::wireValue(encryption::SpaceRecordKind::HOME),
                                            std::nullopt,
                                            authority.epoch,
                                            expected + 1,
                                            stored ? stored->createdBy : kept.accountId,
                                            kept.accountId};
  const auto written =
      recordStore->putAt(sealAsRunner(metadata, note::HomeCodec::shared().encode(home), authority), expected);
  if (!written) throw CommandError{"state_conflict", true};
}

}  // namespace vorla::localservices
