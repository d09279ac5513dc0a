/*
 * Turns invitation records into versioned JSON and back, and keeps them in the account's personal
 * space. One class is the port that moves plaintext bytes and revisions; the store on top encodes,
 * decodes and retries updates that met a newer revision. Content that cannot be decoded becomes a
 * placeholder marked unreadable instead of an error. The store also keeps a list per account, in
 * secure storage, of invitations known to have ended. Reads consult it, so a record that still
 * says open is returned as cancelled once its id is listed, and reading an ended record adds its
 * id.
 */
#include "shared/family/invitations/invitation_records.hpp"

#include <boost/container_hash/hash.hpp>

#include <utility>

#include "platform/bytes/hex.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/json/strict_parse.hpp"
#include "shared/encryption/protocol/space_record_kind.hpp"
#include "shared/family/device/space_key_reads.hpp"
#include "shared/family/invitations/invitation_json.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/uuid.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_record_writer.hpp"

namespace vorla::family {

namespace {

using platform::OrderedJson;
using platform::SecretJson;
using namespace invitation_json;

const char* boolText(bool value) { return value ? "true" : "false"; }

// Zeroes a buffer when the scope is left.
struct WipeOnExit {
  encryption::ICryptoBox& crypto;
  platform::Bytes& bytes;
  // A destructor must not let an exception out, as that would end the process, so a failing crypto
  // wipe falls back to the platform's. The buffer is held by reference and has to outlive this
  // object.
  ~WipeOnExit() {
    try {
      crypto.wipe(bytes);
    } catch (...) {
      platform::wipe(bytes);
    }
  }
};

}  // namespace

// These names are the stored form, and decode matches against them. Renaming one would make
// records already written with it unreadable.
std::string_view jsonNameOf(RecordState state) {
  switch (state) {
    case RecordState::OPEN: return "open";
    case RecordState::CANCELLED: return "cancelled";
    case RecordState::COMPLETED: return "completed";
  }
  return "open";
}

std::string RecordSummary::toText() const {
  return std::string("RecordSummary(open=") + boolText(open) + ", unreadable=" + boolText(unreadable) +
         ", failed=" + boolText(failed) + ", windowExpired=" + boolText(windowExpired) +
         ", createdAtMs=" + std::to_string(createdAtMs) + ", keepsLink=" + boolText(keepsLink) + ")";
}

InvitationRecord::~InvitationRecord() {
  if (secret) platform::wipe(*secret);
}

// keepsLink tells only whether a secret is present, so a summary can be passed around without
// carrying the secret itself.
RecordSummary InvitationRecord::summary() const {
  return RecordSummary{state == RecordState::OPEN, unreadable, failed, windowExpired, createdAtMs, secret.has_value()};
}

std::size_t hashOf(const InvitationRecord& r) {
  std::size_t seed = 0;
  boost::hash_combine(seed, r.invitationId);
  boost::hash_combine(seed, r.familyId);
  // Presence is mixed in apart from the content, so that a missing secret and an empty one feed
  // the hash differently.
  boost::hash_combine(seed, r.secret.has_value());
  if (r.secret) boost::hash_combine(seed, *r.secret);
  boost::hash_combine(seed, std::hash<encryption::ListBytes>()(r.authorization));
  boost::hash_combine(seed, r.email);
  boost::hash_combine(seed, r.createdAtMs);
  boost::hash_combine(seed, r.operationId);
  boost::hash_combine(seed, r.failed);
  boost::hash_combine(seed, r.windowExpired);
  boost::hash_combine(seed, static_cast<int>(r.state));
  boost::hash_combine(seed, r.revision);
  boost::hash_combine(seed, r.unreadable);
  return seed;
}

// Stands in for a record that exists but cannot be used. It counts as open and failed, so its
// summary does not pass for an ended invitation, and update refuses to write over it.
InvitationRecord unreadableRecord(const std::string& invitationId, std::int64_t revision) {
  InvitationRecord record;
  record.invitationId = invitationId;
  record.revision = revision;
  record.failed = true;
  record.state = RecordState::OPEN;
  record.unreadable = true;
  return record;
}

// ---- the space records port ----

SpaceInvitationRecords::SpaceInvitationRecords(std::shared_ptr<space::SpaceRecordWriter> writer,
                                               std::shared_ptr<space::SpaceRecordReader> reader,
                                               std::shared_ptr<SpaceKeyReads> spaces)
    : writer_(std::move(writer)), reader_(std::move(reader)), spaces_(std::move(spaces)) {}

std::optional<InvitationRecordBytes> SpaceInvitationRecords::read(const std::string& accountId,
                                                                  const std::string& personalSpaceId,
                                                                  const std::string& invitationId) {
  return reader_->readCurrent(accountId, personalSpaceId, invitationId,
                              [](const space::SpaceRecordMetadata& metadata, const platform::Bytes& plaintext) {
    // Only a top-level record of the invitation kind is accepted. The error thrown for another
    // record is of a type readStoredRecord turns into an unreadable one.
    if (metadata.kind != encryption::wireValue(encryption::SpaceRecordKind::INVITATION) || metadata.parentId) {
      throw platform::IllegalStateError();
    }
    return InvitationRecordBytes{metadata.revision, plaintext};
  });
}

bool SpaceInvitationRecords::writable(const std::string& accountId, const std::string& personalSpaceId) {
  const OrderedJson status = spaces_->status(accountId, personalSpaceId);
  const OrderedJson* writable = platform::json_detail::findMember(status, "writable");
  // A missing or null answer is an error and not "false", so a caller cannot mistake an incomplete
  // status for a space that is closed to writing.
  if (writable == nullptr || writable->is_null()) throw platform::IllegalArgumentError("Required value was null.");
  return booleanOf(platform::primitiveContent(*writable));
}

void SpaceInvitationRecords::write(const std::string& accountId, const std::string& personalSpaceId,
                                   const std::string& invitationId, std::int64_t expectedRevision,
                                   platform::Bytes plaintext) {
  // The address has the invitation kind and no parent, the same two things read checks.
  writer_->put(accountId,
               space::SpaceRecordAddress{personalSpaceId, invitationId, encryption::SpaceRecordKind::INVITATION, std::nullopt},
               expectedRevision, plaintext);
}

// ---- the store ----

InvitationRecordStore::InvitationRecordStore(std::shared_ptr<IInvitationRecords> records,
                                             std::shared_ptr<lumar::ISecureStorage> storage,
                                             std::shared_ptr<encryption::ICryptoBox> crypto,
                                             std::function<std::int64_t()> nowMs)
    : records_(std::move(records)), storage_(std::move(storage)), crypto_(std::move(crypto)), nowMs_(std::move(nowMs)) {}

std::string InvitationRecordStore::encode(const InvitationRecord& record) {
  SecretJson value = SecretJson::object();
  value["version"] = 1;
  // SecretJson holds its strings as SecretString, a different type from std::string, so the plain
  // fields go in through c_str().
  value["invitation_id"] = record.invitationId.c_str();
  value["family"] = record.familyId.c_str();
  // The secret is written only while the invitation is open. Saving a cancelled or completed
  // record therefore removes it from the stored content, even if the record in memory still has
  // one.
  if (record.state == RecordState::OPEN && record.secret) {
    value["s"] = platform::SecretString(record.secret->begin(), record.secret->end());
  } else {
    value["s"] = nullptr;
  }
  value["authorization"] = platform::toHex(record.authorization.view()).c_str();
  value["email"] = record.email.c_str();
  value["created_at_ms"] = record.createdAtMs;
  value["operation_id"] = record.operationId.c_str();
  value["state"] = std::string(jsonNameOf(record.state)).c_str();
  value["failed"] = record.failed;
  value["window_expired"] = record.windowExpired;
  const platform::SecretString text = platform::toJsonText(value);
  return std::string(text.begin(), text.end());
}

void InvitationRecordStore::write(const std::string& accountId, const std::string& personalSpaceId,
                                  const InvitationRecord& record, std::int64_t expectedRevision) {
  std::string text = encode(record);
  platform::Bytes plaintext(text.begin(), text.end());
  // The JSON text may hold the secret, so this copy is zeroed before the write, which could throw.
  // The byte copy is handed on to the port.
  platform::wipe(text);
  records_->write(accountId, personalSpaceId, record.invitationId, expectedRevision, std::move(plaintext));
}

// Strict on purpose of the caller's contract: whatever is missing, mistyped or unknown throws, and
// readStoredRecord turns that into an unreadable record. Only the secret and the two flags may be
// absent.
InvitationRecord InvitationRecordStore::decode(const std::string& invitationId, std::int64_t revision,
                                               const platform::Bytes& plaintext) {
  const std::string_view text(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
  const SecretJson value = platform::parseStrictSecret(text);
  platform::json_detail::requireObject(value);
  const SecretJson* version = platform::json_detail::findMember(value, "version");
  if (version == nullptr || version->is_null() || longOf(*version) != 1) throw platform::IllegalStateError();
  // The id inside the content must equal the id it was read under, so content stored under another
  // invitation's id is refused.
  if (requiredString(value, "invitation_id") != invitationId) throw platform::IllegalStateError();
  InvitationRecord record;
  record.invitationId = invitationId;
  record.familyId = requiredString(value, "family");
  record.secret = invitation_json::stringOrNull(value, "s");
  std::string hex = requiredString(value, "authorization");
  record.authorization = encryption::ListBytes(platform::fromHex(hex));
  record.email = requiredString(value, "email");
  // The number is read as its text and must be a whole integer: 1700 gives "1700" and then 1700,
  // while 1.5 stops at the point and fails.
  record.createdAtMs = longOf(requiredString(value, "created_at_ms"));
  record.operationId = requiredString(value, "operation_id");
  const std::string state = requiredString(value, "state");
  bool found = false;
  for (RecordState candidate : {RecordState::OPEN, RecordState::CANCELLED, RecordState::COMPLETED}) {
    if (jsonNameOf(candidate) == state) {
      record.state = candidate;
      found = true;
    }
  }
  if (!found) throw platform::NoSuchElementError();
  // A missing or null flag reads as false; one that is present must spell true or false.
  const std::optional<std::string> failed = invitation_json::stringOrNull(value, "failed");
  record.failed = failed ? booleanOf(*failed) : false;
  const std::optional<std::string> windowExpired = invitation_json::stringOrNull(value, "window_expired");
  record.windowExpired = windowExpired ? booleanOf(*windowExpired) : false;
  record.revision = revision;
  record.unreadable = false;
  return record;
}

// Gives none only when the port has no record. A rejected read yields an unreadable record with
// revision 0, as no revision is known then; bytes that arrive but do not decode keep their real
// revision. Other failures of the read go to the caller.
std::optional<InvitationRecord> InvitationRecordStore::readStoredRecord(const std::string& accountId,
                                                                        const std::string& personalSpaceId,
                                                                        const std::string& invitationId) {
  std::optional<InvitationRecordBytes> bytes;
  try {
    bytes = records_->read(accountId, personalSpaceId, invitationId);
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::invalid_argument&) {
    return unreadableRecord(invitationId, 0);
  } catch (const platform::IllegalStateError&) {
    return unreadableRecord(invitationId, 0);
  }
  if (!bytes) return std::nullopt;
  // Set up before decoding, so the plaintext is zeroed whether decode returns or throws.
  WipeOnExit wipe{*crypto_, bytes->plaintext};
  try {
    return decode(invitationId, bytes->revision, bytes->plaintext);
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception&) {
    return unreadableRecord(invitationId, bytes->revision);
  }
}

std::optional<InvitationRecord> InvitationRecordStore::readRecord(const std::string& accountId,
                                                                  const std::string& personalSpaceId,
                                                                  const std::string& invitationId) {
  std::optional<InvitationRecord> record = readStoredRecord(accountId, personalSpaceId, invitationId);
  if (!record || record->unreadable) return record;
  if (record->state == RecordState::OPEN) {
    // The local list wins over a stored record that still says open. The stored record is not
    // changed here, but update reads through this method, so its transform receives the cancelled
    // form.
    if (ended(accountId).contains(invitationId)) {
      InvitationRecord cancelled = *record;
      cancelled.state = RecordState::CANCELLED;
      // Zeroed before the reset, because the reset gives up the buffer and leaves nothing to zero.
      if (cancelled.secret) platform::wipe(*cancelled.secret);
      cancelled.secret.reset();
      return cancelled;
    }
    return record;
  }
  // Remembers the end of a cancelled or completed invitation, so a later read that still finds an
  // open version does not bring it back.
  rememberEnded(accountId, {invitationId});
  return record;
}

// Reads, transforms and writes against the revision just read. When the write fails with
// "record_changed", the whole round runs again on a fresh record, so transform may be called up to
// UPDATE_ATTEMPTS times and must not rely on running once. A missing or unreadable record gives
// none and nothing is written. The result is what transform returned, not a record read back after
// the write.
std::optional<InvitationRecord> InvitationRecordStore::update(const std::string& accountId,
                                                              const std::string& personalSpaceId,
                                                              const std::string& invitationId,
                                                              const Transform& transform) {
  for (int attempt = 0;; ++attempt) {
    std::optional<InvitationRecord> record = readRecord(accountId, personalSpaceId, invitationId);
    if (!record || record->unreadable) return std::nullopt;
    InvitationRecord next = transform(*record);
    try {
      write(accountId, personalSpaceId, next, record->revision);
      return next;
    } catch (const model::AccountRpcException& e) {
      // attempt counts from 0, hence the + 1: with a limit of 2, the first conflict is retried and
      // the second is thrown.
      if (e.reason() != std::optional<std::string>("record_changed") || attempt + 1 >= UPDATE_ATTEMPTS) throw;
    }
  }
}

std::string InvitationRecordStore::endedKey(const std::string& accountId) {
  // The canonical form gives one key per account, however its id is spelled.
  return ENDED_PREFIX + model::canonicalUuid(accountId);
}

// Returns the entries still within ENDED_LIVE_MS, that limit included, and leaves the stored list
// as it is. It takes no lock itself, because rememberEnded calls it with mutex_ already held. A
// stamp that is not an integer throws, and readRecord does not catch that.
InvitationRecordStore::Ended InvitationRecordStore::ended(const std::string& accountId) {
  const std::int64_t now = nowMs_();
  const std::string key = endedKey(accountId);
  std::optional<std::string> text = storage_->retrieveString(key);
  Ended live;
  if (!text) return live;
  const OrderedJson value = platform::parseStrict(*text);
  platform::json_detail::requireObject(value);
  for (const auto& [id, stamp] : value.items()) {
    const std::int64_t at = longOf(stamp);
    // Signed 64-bit difference, wrapping as the stored form's arithmetic does.
    const auto age = static_cast<std::int64_t>(static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(at));
    if (age <= ENDED_LIVE_MS) live.put(id, at);
  }
  return live;
}

void InvitationRecordStore::rememberEnded(const std::string& accountId, const std::vector<std::string>& invitationIds) {
  // Held from the read to the store; two callers adding different ids could otherwise each write a
  // list without the other's.
  std::lock_guard lock(mutex_);
  Ended live = ended(accountId);
  std::vector<std::string> added;
  for (const auto& id : invitationIds) {
    // An id already live keeps its first stamp, and repeats in the input count once. With live {a:
    // 100}, ids a, b, b and the clock at 500, the stored list becomes {a: 100, b: 500}.
    if (!live.contains(id) && std::find(added.begin(), added.end(), id) == added.end()) added.push_back(id);
  }
  // Reading an ended record comes through here each time, so storage is written only when an id is
  // new. Expired entries disappear with that write.
  if (added.empty()) return;
  const std::int64_t now = nowMs_();
  OrderedJson out = OrderedJson::object();
  for (const auto& [id, at] : live) out[id] = at;
  for (const auto& id : added) out[id] = now;
  storage_->storeString(endedKey(accountId), out.dump());
}

void InvitationRecordStore::forget(const std::string& accountId) {
  const std::string key = endedKey(accountId);
  // Without the lock, a rememberEnded that had already read the list could store it again after
  // the deletion.
  std::lock_guard lock(mutex_);
  storage_->deleteItem(key);
}

}  // namespace vorla::family
