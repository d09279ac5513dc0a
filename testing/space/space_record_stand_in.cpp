/*
 * Answers a set of backend procedures for encrypted space records out of in-memory lists and maps.
 * The constructor registers a handler per procedure name, and each handler goes through answer,
 * which logs the call, picks the caller's Reader, runs the procedure body and turns a thrown
 * Refusal into a status and message. Those bodies, and find, count on mutex_ being held already,
 * while methods called directly, such as put, stored or joinFamily, take it themselves. A write
 * leaves its news in announcement_, and the realtime broadcast goes out only after the lock is
 * released. saveState and loadState carry the stored data across as JSON.
 */
#include "testing/space/space_record_stand_in.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

#include "shared/model/codec/record_json.hpp"

namespace vorla::localservices {

namespace {

using Json = nlohmann::ordered_json;

const model::codec::RecordJson kJson;

// The codec yields text, so the text is parsed again to nest the record as an object in a reply
// instead of as a quoted string.
Json toJson(const space::EncryptedSpaceRecord& record) {
  return Json::parse(kJson.encodeToString(record));
}
Json toJson(const space::DeviceSpaceEnvelope& envelope) { return Json::parse(kJson.encodeToString(envelope)); }

// Callers pass value through at(), so a missing key throws before this runs; only an explicit null
// becomes nullopt. A value that is neither null nor a string throws as well, which answer reports
// as 400.
std::optional<std::string> textOrNone(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

// Compares whole records, not ids. recordsByIds uses it to drop an id that was asked for twice,
// since both lookups then give the same record.
bool contains(const std::vector<space::EncryptedSpaceRecord>& records, const space::EncryptedSpaceRecord& r) {
  return std::find(records.begin(), records.end(), r) != records.end();
}

}  // namespace

// Taking the lock makes destruction wait for a thread that is still inside a locked section before
// the members go away.
SpaceRecordStandIn::~SpaceRecordStandIn() { std::lock_guard lock(mutex_); }

// The handlers capture this, so the object must stay alive and in place for as long as the backend
// may call them. A null realtime is allowed and simply means nothing is broadcast.
SpaceRecordStandIn::SpaceRecordStandIn(LocalBackend& backend, LocalRealtime* realtime) : realtime_(realtime) {
  backend.procedure("record_list", [this](const BackendCall& call) {
    return answer("record_list", call, [this](const Reader&, const std::string&, const Json& p) { return recordList(p); });
  });
  backend.procedure("conversation_revisions", [this](const BackendCall& call) {
    return answer("conversation_revisions", call,
                  [this](const Reader&, const std::string&, const Json& p) { return conversationRevisions(p); });
  });
  backend.procedure("record_get", [this](const BackendCall& call) {
    return answer("record_get", call, [this](const Reader&, const std::string&, const Json& p) { return recordGet(p); });
  });
  backend.procedure("envelope_get", [this](const BackendCall& call) {
    return answer("envelope_get", call,
                  [this](const Reader& r, const std::string&, const Json& p) { return envelopeGet(r, p); });
  });
  backend.procedure("conversation_open", [this](const BackendCall& call) {
    // The account id is passed on here because the reply names the account it was served for.
    return answer("conversation_open", call, [this](const Reader& r, const std::string& account, const Json& p) {
      return conversationOpen(r, account, p);
    });
  });
  backend.procedure("records_by_ids", [this](const BackendCall& call) {
    return answer("records_by_ids", call,
                  [this](const Reader& r, const std::string&, const Json& p) { return recordsByIds(r, p); });
  });
  backend.procedure("space_status", [this](const BackendCall& call) {
    return answer("space_status", call,
                  [this](const Reader&, const std::string&, const Json& p) { return spaceStatusOf(p); });
  });
  backend.procedure("epoch_commit", [this](const BackendCall& call) {
    return answer("epoch_commit", call, [this](const Reader&, const std::string&, const Json& p) { return epochCommit(p); });
  });
  // Shares write with conversation_delete below; the last argument alone tells a put from a
  // deletion, so both obey the same revision checks.
  backend.procedure("record_put", [this](const BackendCall& call) {
    return answer("record_put", call,
                  [this](const Reader&, const std::string& account, const Json& p) { return write(account, p, false); });
  });
  backend.procedure("conversation_delete", [this](const BackendCall& call) {
    return answer("conversation_delete", call,
                  [this](const Reader&, const std::string& account, const Json& p) { return write(account, p, true); });
  });
  backend.procedure("conversation_undo_delete", [this](const BackendCall& call) {
    return answer("conversation_undo_delete", call,
                  [this](const Reader&, const std::string&, const Json& p) { return undoDelete(p); });
  });
  backend.procedure("conversation_finalize_deletes", [this](const BackendCall& call) {
    return answer("conversation_finalize_deletes", call,
                  [this](const Reader&, const std::string&, const Json& p) { return finalizeDeletes(p); });
  });
}

// Replaces the whole status, so epoch, authority revision and recipients must all be given again
// even to change only writable.
void SpaceRecordStandIn::spaceStatus(const std::string& spaceId, SpaceStatus status) {
  std::lock_guard lock(mutex_);
  statuses_[spaceId] = std::move(status);
}

std::optional<SpaceRecordStandIn::SpaceStatus> SpaceRecordStandIn::statusOf(const std::string& spaceId) const {
  std::lock_guard lock(mutex_);
  auto found = statuses_.find(spaceId);
  if (found == statuses_.end()) return std::nullopt;
  return found->second;
}

// The map key is space, epoch and device key, so this collects one device's envelopes over every
// epoch of the space, lowest epoch first.
std::vector<space::DeviceSpaceEnvelope> SpaceRecordStandIn::envelopesFor(const std::string& spaceId,
                                                                         const std::string& keyId) const {
  std::lock_guard lock(mutex_);
  std::vector<space::DeviceSpaceEnvelope> found;
  for (const auto& [key, envelope] : envelopes_) {
    if (std::get<0>(key) == spaceId && std::get<2>(key) == keyId) found.push_back(envelope);
  }
  return found;
}

std::optional<space::EncryptedSpaceRecord> SpaceRecordStandIn::stored(const std::string& spaceId,
                                                                      const std::string& objectId) const {
  std::lock_guard lock(mutex_);
  return find(spaceId, objectId);
}

std::vector<space::EncryptedSpaceRecord> SpaceRecordStandIn::storedOfKind(const std::string& spaceId,
                                                                          std::int32_t kind) const {
  std::lock_guard lock(mutex_);
  std::vector<space::EncryptedSpaceRecord> found;
  // Records that have a parent are left out, so this sees top-level records only.
  for (const auto& record : records_)
    if (record.spaceId == spaceId && record.kind == kind && !record.parentId) found.push_back(record);
  return found;
}

Json SpaceRecordStandIn::spaceStatusOf(const Json& p) const {
  const std::string space = p.at("p_space_id");
  const auto found = statuses_.find(space);
  if (found == statuses_.end()) throw Refusal{404, "space_not_found"};
  const SpaceStatus& status = found->second;
  return Json{{"space_id", space},
              {"writable", status.writable},
              {"epoch", status.epoch},
              {"authority_revision", status.authorityRevision},
              {"recipients", status.recipients}};
}

// Moves a space to its next epoch if the caller's view of it is current. With epoch 4 stored and 4
// expected, the envelopes are filed under 5 and 5 is returned; a second commit that still expects
// 4 gets 409. The authority revision is compared but not changed here.
Json SpaceRecordStandIn::epochCommit(const Json& p) {
  const std::string space = p.at("p_space_id");
  const auto status = statuses_.find(space);
  if (status == statuses_.end()) throw Refusal{404, "space_not_found"};
  const std::int64_t expected = p.at("p_expected_epoch");
  // Checked before the mode, so a stale commit gets epoch_changed whichever mode is set.
  if (status->second.epoch != expected ||
      status->second.authorityRevision != p.at("p_expected_revision").get<std::int64_t>()) {
    throw Refusal{409, "epoch_changed"};
  }
  if (epochMode_ == EpochCommitMode::RUNNER_OWNED) throw Refusal{403, "epoch_runner_owned"};
  // Reports success with the old epoch: no envelope is stored and the operation id is not
  // recorded.
  if (epochMode_ == EpochCommitMode::ACCEPT_UNMOVED) return Json{{"epoch", expected}};
  status->second.epoch = expected + 1;
  for (const auto& entry : p.at("p_envelopes")) {
    const std::string keyId = entry.at("key_id");
    // Assigning through the key replaces an envelope already held for the same space, epoch and
    // device key.
    envelopes_[{space, expected + 1, keyId}] =
        space::DeviceSpaceEnvelope{space, expected + 1, keyId, entry.at("ciphertext").get<std::string>()};
  }
  // Only commits that really moved the epoch get here, so epochOperations lists those and no
  // refused or unmoved ones.
  epochOperations_.push_back(p.at("p_operation_id").get<std::string>());
  return Json{{"epoch", expected + 1}};
}

// Puts a record or deletes a conversation under optimistic concurrency: the caller names the
// revision it last saw, and the result is stored one higher. With revision 3 stored, a write
// expecting 3 becomes 4, and another that still expects 3 is refused with 409. The refusals are
// thrown before the stored records change.
Json SpaceRecordStandIn::write(const std::string& accountId, const Json& p, bool deletion) {
  const std::string space = p.at("p_space_id");
  const std::string object = p.at("p_object_id");
  const std::int64_t expected = p.at("p_expected_record_revision");
  const std::int64_t expectedAuthority = p.at("p_expected_authority_revision");
  const std::string ciphertext = p.at("p_ciphertext");
  // Ciphertext must arrive with a leading backslash and x, the hex form PostgreSQL uses for bytes.
  // Only the prefix is checked here, and it is cut off again with substr(2) below, so stored
  // records hold the bare digits.
  if (ciphertext.rfind("\\x", 0) != 0) throw Refusal{400, "invalid_ciphertext"};
  const auto status = statuses_.find(space);
  if (status == statuses_.end()) throw Refusal{404, "space_not_found"};
  if (!status->second.writable) throw Refusal{409, "space_not_writable"};

  const std::optional<space::EncryptedSpaceRecord> current = find(space, object);
  // An object that is not stored counts as revision 0, so creating one means expecting 0. The
  // authority revision must match too, so a write prepared before a change of authority is refused
  // even if the record itself has not moved.
  if ((current ? current->revision : 0) != expected || status->second.authorityRevision != expectedAuthority) {
    throw Refusal{409, "record_changed"};
  }
  // A deletion ignores kind and parent from the call: it is recorded as a top-level conversation.
  // createdBy is carried over from the stored record, so a change by another account keeps the
  // first writer.
  space::EncryptedSpaceRecord record{
      space,
      object,
      deletion ? encryption::wireValue(encryption::SpaceRecordKind::CONVERSATION) : p.at("p_kind").get<std::int32_t>(),
      deletion ? std::nullopt : textOrNone(p.at("p_parent_id")),
      p.at("p_epoch").get<std::int64_t>(),
      expected + 1,
      current ? current->createdBy : accountId,
      accountId,
      ciphertext.substr(2)};
  if (deletion) {
    // Held until it is undone or finalised, out of every read meanwhile.
    std::erase_if(records_, [&](const auto& r) { return r.spaceId == space && r.objectId == object; });
    // What is held is the new record with the raised revision and the ciphertext sent with the
    // deletion, not the one just erased. A conversation deleted at revision 5 waits here as
    // revision 6, and undoDelete brings it back as 6.
    pending_.push_back(PendingDeletion{p.at("p_operation_id").get<std::string>(), record, false});
  } else if (current) {
    // Overwriting in place keeps a single record per space and object id, which find relies on
    // when it returns the first match.
    for (auto& kept : records_) {
      if (kept.spaceId == space && kept.objectId == object) kept = record;
    }
  } else {
    records_.push_back(record);
  }
  // Only noted here, because the lock is still held; answer takes it out and broadcasts it
  // afterwards.
  announcement_ = Announcement{space, record.revision};
  Json reply{{"object_id", object}, {"revision", record.revision}};
  if (deletion) reply["operation_id"] = p.at("p_operation_id");
  return reply;
}

// Puts a held deletion back among the records at the revision the deletion gave it. It looks for
// the object first and compares the operation id second, so an unknown object gives 404 and a
// wrong operation gives 409.
Json SpaceRecordStandIn::undoDelete(const Json& p) {
  const std::string space = p.at("p_space_id");
  const std::string object = p.at("p_object_id");
  const std::string operation = p.at("p_operation_id");
  auto deletion = std::find_if(pending_.begin(), pending_.end(), [&](const PendingDeletion& d) {
    return d.record.spaceId == space && d.record.objectId == object;
  });
  if (deletion == pending_.end()) throw Refusal{404, "deletion_not_found"};
  // The find guards against the id having been written again since the deletion; restoring then
  // would leave two records with the same space and id.
  if (deletion->operationId != operation || find(space, object)) throw Refusal{409, "operation_mismatch"};
  // Copied before the erase, which invalidates the iterator it is read through.
  const space::EncryptedSpaceRecord restored = deletion->record;
  pending_.erase(deletion);
  records_.push_back(restored);
  announcement_ = Announcement{space, restored.revision};
  return Json{{"object_id", object}, {"revision", restored.revision}};
}

// Drops the space's expired deletions for good and returns their object ids. Deletions not yet
// marked by expire stay, and nothing is broadcast.
Json SpaceRecordStandIn::finalizeDeletes(const Json& p) {
  const std::string space = p.at("p_space_id");
  Json finalized = Json::array();
  // The predicate also collects the ids, which works because erase_if tests each element exactly
  // once.
  std::erase_if(pending_, [&](const PendingDeletion& d) {
    if (d.record.spaceId != space || !d.expired) return false;
    finalized.push_back(d.record.objectId);
    return true;
  });
  return finalized;
}

std::vector<SpaceRecordStandIn::PendingDeletion> SpaceRecordStandIn::pendingDeletions() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

// No clock runs here: a deletion becomes ready for finalizeDeletes only through this call. Returns
// false if no pending deletion has the operation id.
bool SpaceRecordStandIn::expire(const std::string& operationId) {
  std::lock_guard lock(mutex_);
  for (auto& deletion : pending_) {
    if (deletion.operationId == operationId) {
      deletion.expired = true;
      return true;
    }
  }
  return false;
}

// This is the account's fallback reader, used for sessions that have none of their own from
// sessionReader.
void SpaceRecordStandIn::reader(const std::string& accountId, Reader reader) {
  std::lock_guard lock(mutex_);
  readers_[accountId] = std::move(reader);
}

std::optional<SpaceRecordStandIn::Reader> SpaceRecordStandIn::readerOf(const std::string& accountId) const {
  std::lock_guard lock(mutex_);
  auto found = readers_.find(accountId);
  if (found == readers_.end()) return std::nullopt;
  return found->second;
}

void SpaceRecordStandIn::sessionReader(const std::string& accountId, const std::string& sessionId, Reader reader) {
  std::lock_guard lock(mutex_);
  sessionReaders_[{accountId, sessionId}] = std::move(reader);
}

// Looks in the same order as answer: the session's own reader first, then the account's. Keep the
// two in step, or this will report a different device from the one calls are served as.
std::optional<SpaceRecordStandIn::Reader> SpaceRecordStandIn::readerOf(const std::string& accountId,
                                                                     const std::string& sessionId) const {
  std::lock_guard lock(mutex_);
  if (auto found = sessionReaders_.find({accountId, sessionId}); found != sessionReaders_.end()) return found->second;
  auto found = readers_.find(accountId);
  if (found == readers_.end()) return std::nullopt;
  return found->second;
}

// The family is stored in each reader, so the account's reader and all of its session readers must
// change together; otherwise one device would open family conversations and another would not. An
// account without readers is left alone.
void SpaceRecordStandIn::joinFamily(const std::string& accountId, const std::string& familyId) {
  std::lock_guard lock(mutex_);
  if (auto found = readers_.find(accountId); found != readers_.end()) found->second.familyId = familyId;
  for (auto& [key, reader] : sessionReaders_) {
    if (key.first == accountId) reader.familyId = familyId;
  }
}

void SpaceRecordStandIn::leaveFamily(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  if (auto found = readers_.find(accountId); found != readers_.end()) found->second.familyId.reset();
  for (auto& [key, reader] : sessionReaders_) {
    if (key.first == accountId) reader.familyId.reset();
  }
}

// Broadcasts a change of authority, raising the stored revision only if moves is true. A raised
// revision makes writes and epoch commits that expect the old one fail with 409.
void SpaceRecordStandIn::authorityChanged(const std::string& spaceId, const std::string& kind, bool moves) {
  std::int64_t revision = 1;
  {
    std::lock_guard lock(mutex_);
    if (auto found = statuses_.find(spaceId); found != statuses_.end()) {
      if (moves) ++found->second.authorityRevision;
      // The revision sent is never below 1: a space without a status, or one still at 0, is
      // announced as 1, while one at 4 that moves is announced as 5.
      revision = std::max<std::int64_t>(1, found->second.authorityRevision);
    }
  }
  if (realtime_ == nullptr) return;
  realtime_->broadcast("realtime:space:" + spaceId, "authority_changed", Json{{"kind", kind}, {"revision", revision}});
}

// Stores the record just as given, with no revision check and no broadcast; use putAt where
// listeners should hear of it.
void SpaceRecordStandIn::put(const space::EncryptedSpaceRecord& record) {
  std::lock_guard lock(mutex_);
  for (auto& kept : records_) {
    if (kept.spaceId == record.spaceId && kept.objectId == record.objectId) {
      kept = record;
      return;
    }
  }
  records_.push_back(record);
}

// Follows the revision rule of write, but the caller supplies the finished record, which must
// already carry the next number: expecting 2 requires a record at 3, and a new object goes from 0
// to 1. On a mismatch nothing changes and nullopt is returned. Whether the space is writable is
// not looked at.
std::optional<std::int64_t> SpaceRecordStandIn::putAt(const space::EncryptedSpaceRecord& record,
                                                     std::int64_t expectedRevision) {
  std::optional<Announcement> announcement;
  {
    std::lock_guard lock(mutex_);
    const std::optional<space::EncryptedSpaceRecord> current = find(record.spaceId, record.objectId);
    if ((current ? current->revision : 0) != expectedRevision || record.revision != expectedRevision + 1) {
      return std::nullopt;
    }
    if (current) {
      for (auto& kept : records_) {
        if (kept.spaceId == record.spaceId && kept.objectId == record.objectId) kept = record;
      }
    } else {
      records_.push_back(record);
    }
    announcement = Announcement{record.spaceId, record.revision};
  }
  announce(announcement);
  return record.revision;
}

// Takes in a record that keeps the revision it already has, for instance 7, which putAt would
// refuse for an object not stored here. It never overwrites: an id already present in the space
// gives nullopt.
std::optional<std::int64_t> SpaceRecordStandIn::putMoved(const space::EncryptedSpaceRecord& record) {
  {
    std::lock_guard lock(mutex_);
    if (record.revision < 1 || find(record.spaceId, record.objectId)) return std::nullopt;
    records_.push_back(record);
  }
  announce(Announcement{record.spaceId, record.revision});
  return record.revision;
}

// Call this without holding mutex_, as the callers here do, so that a listener reaching back into
// the store can take the lock.
void SpaceRecordStandIn::announce(const std::optional<Announcement>& announcement) {
  if (!announcement || realtime_ == nullptr) return;
  realtime_->broadcast("realtime:space:" + announcement->spaceId, "space_changed",
                       Json{{"space_id", announcement->spaceId}, {"revision", announcement->revision}});
}

// Erases at once, without holding a pending deletion that could be undone.
void SpaceRecordStandIn::remove(const std::string& spaceId, const std::string& objectId) {
  std::optional<Announcement> announcement;
  {
    std::lock_guard lock(mutex_);
    std::int64_t revision = 0;
    const auto removed = std::erase_if(records_, [&](const auto& r) {
      if (r.spaceId != spaceId || r.objectId != objectId) return false;
      revision = r.revision;
      return true;
    });
    // The announcement carries the revision the record had, not a higher one. If nothing matched,
    // nothing is announced.
    if (removed != 0) announcement = Announcement{spaceId, revision};
  }
  announce(announcement);
}

// While a Batch is alive, saveState waits, so a group of changes is not saved half done. Other
// methods are not held back. A thread must not call saveState while it holds a Batch itself, since
// the wait would not end.
SpaceRecordStandIn::Batch::Batch(SpaceRecordStandIn& store) : store_(store) {
  std::lock_guard lock(store_.mutex_);
  ++store_.openBatches_;
}

SpaceRecordStandIn::Batch::~Batch() {
  {
    // The count drops under the lock so that saveState cannot test it, miss the notification and
    // then go to sleep.
    std::lock_guard lock(store_.mutex_);
    --store_.openBatches_;
  }
  store_.batchesClosed_.notify_all();
}

void SpaceRecordStandIn::putEnvelope(const space::DeviceSpaceEnvelope& envelope) {
  std::lock_guard lock(mutex_);
  envelopes_[{envelope.spaceId, envelope.epoch, envelope.keyId}] = envelope;
}

// Writes out records, envelopes, statuses, readers, pending deletions and epoch operations.
// Faults, rewrites, hooks, the epoch mode and the logged calls are not part of the state.
Json SpaceRecordStandIn::saveState() const {
  std::unique_lock lock(mutex_);
  // The wait gives up the lock while it sleeps, so the work inside an open batch can go on.
  batchesClosed_.wait(lock, [this] { return openBatches_ == 0; });
  Json records = Json::array();
  for (const auto& record : records_) records.push_back(toJson(record));
  Json envelopes = Json::array();
  for (const auto& [key, envelope] : envelopes_) envelopes.push_back(toJson(envelope));
  Json statuses = Json::object();
  for (const auto& [space, status] : statuses_)
    statuses[space] = Json{{"writable", status.writable},
                           {"epoch", status.epoch},
                           {"authority_revision", status.authorityRevision},
                           {"recipients", status.recipients}};
  Json readers = Json::object();
  for (const auto& [account, reader] : readers_)
    readers[account] = Json{{"device_key_id", reader.deviceKeyId},
                            {"personal_space_id", reader.personalSpaceId},
                            {"family_id", reader.familyId ? Json(*reader.familyId) : Json()}};
  // An array rather than an object, because the key is a pair of account and session and a JSON
  // key is a single string.
  Json sessionReaders = Json::array();
  for (const auto& [key, reader] : sessionReaders_)
    sessionReaders.push_back(Json{{"account_id", key.first},
                                  {"session_id", key.second},
                                  {"device_key_id", reader.deviceKeyId},
                                  {"personal_space_id", reader.personalSpaceId},
                                  {"family_id", reader.familyId ? Json(*reader.familyId) : Json()}});
  Json pending = Json::array();
  for (const auto& deletion : pending_)
    pending.push_back(Json{{"operation_id", deletion.operationId},
                           {"record", toJson(deletion.record)},
                           {"expired", deletion.expired}});
  Json state = Json::object();
  state["records"] = records;
  state["envelopes"] = envelopes;
  state["statuses"] = statuses;
  state["readers"] = readers;
  state["session_readers"] = sessionReaders;
  state["pending_deletions"] = pending;
  state["epoch_operations"] = epochOperations_;
  return state;
}

// Reads everything into local containers first and replaces the members only once all of it has
// parsed. A state that does not read therefore throws and leaves the store as it was.
void SpaceRecordStandIn::loadState(const Json& state) {
  std::vector<space::EncryptedSpaceRecord> records;
  std::map<std::tuple<std::string, std::int64_t, std::string>, space::DeviceSpaceEnvelope> envelopes;
  std::map<std::string, SpaceStatus> statuses;
  std::map<std::string, Reader> readers;
  std::map<std::pair<std::string, std::string>, Reader> sessionReaders;
  std::vector<PendingDeletion> pending;
  std::vector<std::string> operations;
  try {
    // An absent key leaves the list empty, so a state without epoch operations still loads.
    if (state.contains("epoch_operations")) operations = state.at("epoch_operations").get<std::vector<std::string>>();
    for (const auto& record : state.at("records"))
      records.push_back(kJson.decodeFromString<space::EncryptedSpaceRecord>(record.dump()));
    for (const auto& entry : state.at("envelopes")) {
      auto envelope = kJson.decodeFromString<space::DeviceSpaceEnvelope>(entry.dump());
      envelopes[{envelope.spaceId, envelope.epoch, envelope.keyId}] = envelope;
    }
    for (const auto& [space, status] : state.at("statuses").items())
      statuses[space] = SpaceStatus{status.at("writable").get<bool>(), status.at("epoch").get<std::int64_t>(),
                                    status.at("authority_revision").get<std::int64_t>(), status.at("recipients")};
    for (const auto& [account, reader] : state.at("readers").items())
      readers[account] = Reader{reader.at("device_key_id").get<std::string>(),
                                reader.at("personal_space_id").get<std::string>(),
                                textOrNone(reader.at("family_id"))};
    // A state saved before devices read apart has only the accounts' readers.
    if (state.contains("session_readers")) {
      for (const auto& entry : state.at("session_readers"))
        sessionReaders[{entry.at("account_id").get<std::string>(), entry.at("session_id").get<std::string>()}] =
            Reader{entry.at("device_key_id").get<std::string>(), entry.at("personal_space_id").get<std::string>(),
                   textOrNone(entry.at("family_id"))};
    }
    // A state saved before deletions were held has none pending.
    if (state.contains("pending_deletions")) {
      for (const auto& entry : state.at("pending_deletions"))
        pending.push_back(PendingDeletion{entry.at("operation_id").get<std::string>(),
                                          kJson.decodeFromString<space::EncryptedSpaceRecord>(entry.at("record").dump()),
                                          entry.at("expired").get<bool>()});
    }
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("the space records do not read: ") + e.what());
  }
  // Locked only for the swap; the parsing above touches no member that calls could be changing.
  std::lock_guard lock(mutex_);
  records_ = std::move(records);
  envelopes_ = std::move(envelopes);
  statuses_ = std::move(statuses);
  readers_ = std::move(readers);
  sessionReaders_ = std::move(sessionReaders);
  pending_ = std::move(pending);
  epochOperations_ = std::move(operations);
}

void SpaceRecordStandIn::setFaults(Faults faults) {
  std::lock_guard lock(mutex_);
  faults_ = std::move(faults);
}

void SpaceRecordStandIn::setEpochCommitMode(EpochCommitMode mode) {
  std::lock_guard lock(mutex_);
  epochMode_ = mode;
}

std::vector<std::string> SpaceRecordStandIn::epochOperations() const {
  std::lock_guard lock(mutex_);
  return epochOperations_;
}

// The edit changes successful replies just before they are sent. It runs with mutex_ held, so it
// must not call methods of this class that lock, and it must not be empty, because answer calls it
// unchecked.
void SpaceRecordStandIn::rewrite(const std::string& procedure, std::function<void(Json&)> edit) {
  std::lock_guard lock(mutex_);
  rewrites_[procedure] = std::move(edit);
}

// The hook runs after a successful call, once the lock is released and the change is announced,
// but before the caller has its reply. It may therefore use the store, for example to change a
// record between two calls. An empty function turns it off.
void SpaceRecordStandIn::afterCall(const std::string& procedure, std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  hooks_[procedure] = std::move(hook);
}

// Includes calls that were later refused, but not those turned away for want of a signed-in user.
std::vector<Json> SpaceRecordStandIn::calls(const std::string& procedure) const {
  std::lock_guard lock(mutex_);
  auto it = calls_.find(procedure);
  return it == calls_.end() ? std::vector<Json>{} : it->second;
}

// The common path of every procedure. The lock covers the lookup of the reader, the handler and
// the edits to its reply, so each call sees and leaves a consistent store; the broadcast and the
// hook come after it.
Reply SpaceRecordStandIn::answer(const std::string& procedure, const BackendCall& call,
                                 const std::function<Json(const Reader&, const std::string&, const Json&)>& handle) {
  if (!call.userId) return Reply{401, R"({"message":"not signed in"})"};
  // Declared outside the locked block so that the hook, the announcement and the reply outlive the
  // lock.
  std::function<void()> hook;
  std::optional<Announcement> announcement;
  Json reply;
  {
    std::lock_guard lock(mutex_);
    calls_[procedure].push_back(call.body);
    // Points into one of the reader maps, which stays valid because the lock is held until the
    // handler is done.
    const Reader* reader = nullptr;
    if (call.sessionId) {
      if (auto found = sessionReaders_.find({*call.userId, *call.sessionId}); found != sessionReaders_.end()) {
        reader = &found->second;
      }
    }
    if (reader == nullptr) {
      auto found = readers_.find(*call.userId);
      if (found == readers_.end()) return Reply{403, R"({"message":"no device"})"};
      reader = &found->second;
    }
    // A Refusal keeps the status it was thrown with. Other exceptions, such as the one at() throws
    // for a missing parameter, become 400 with their own text.
    try {
      reply = handle(*reader, *call.userId, call.body);
    } catch (const Refusal& refusal) {
      return Reply{refusal.status, Json{{"message", refusal.message}}.dump()};
    } catch (const std::exception& e) {
      return Reply{400, Json{{"message", e.what()}}.dump()};
    }
    // Replies that are null or an array cannot take a named key and are left as they are.
    if (faults_.extraKeys && reply.is_object()) reply["future_key"] = Json::array({1, 2});
    if (auto edit = rewrites_.find(procedure); edit != rewrites_.end()) edit->second(reply);
    if (auto found = hooks_.find(procedure); found != hooks_.end()) hook = found->second;
    // Taking the value out also clears it, so a later call that only reads does not announce the
    // same change again.
    announcement = std::exchange(announcement_, std::nullopt);
  }
  announce(announcement);
  if (hook) hook();
  return Reply{200, reply.dump()};
}

// Expects mutex_ to be held. The copy it returns stays good even if records_ changes afterwards.
std::optional<space::EncryptedSpaceRecord> SpaceRecordStandIn::find(const std::string& spaceId,
                                                                     const std::string& objectId) const {
  for (const auto& record : records_) {
    if (record.spaceId == spaceId && record.objectId == objectId) return record;
  }
  return std::nullopt;
}

// Returns one page of record metadata, ordered by object id. A null parent means no filter, so
// children of every parent are listed along with top-level records.
Json SpaceRecordStandIn::recordList(const Json& p) const {
  const std::string space = p.at("p_space_id");
  const std::int32_t kind = p.at("p_kind");
  const std::optional<std::string> parent = textOrNone(p.at("p_parent_id"));
  const std::optional<std::string> after = textOrNone(p.at("p_after_object_id"));
  const std::size_t limit = p.at("p_limit").get<std::size_t>();
  std::vector<space::EncryptedSpaceRecord> matching;
  for (const auto& r : records_) {
    if (r.spaceId == space && r.kind == kind && (!parent || r.parentId == parent) && (!after || r.objectId > *after)) {
      matching.push_back(r);
    }
  }
  // Records are stored in the order they arrived, but the cursor compares ids, so without the sort
  // a page could skip or repeat some.
  std::sort(matching.begin(), matching.end(), [](const auto& a, const auto& b) { return a.objectId < b.objectId; });
  Json records = Json::array();
  for (std::size_t i = 0; i < matching.size() && i < limit; ++i) {
    records.push_back(Json::parse(kJson.encodeToString(matching[i].metadata())));
  }
  // The cursor is the last id on the page, set only if more remain. For ids a, b, c and a limit of
  // 2, the page is a, b with cursor b; the next call finds c and returns null. This takes limit to
  // be at least 1.
  Json next = matching.size() > limit ? Json(matching[limit - 1].objectId) : Json();
  return Json{{"records", records}, {"next_after_object_id", next}};
}

// Pages through the conversations of a space as recordList does, but gives only revisions, so a
// caller can tell what changed without fetching the records.
Json SpaceRecordStandIn::conversationRevisions(const Json& p) const {
  const std::string space = p.at("p_space_id");
  const std::optional<std::string> after = textOrNone(p.at("p_after_object_id"));
  const std::size_t limit = p.at("p_limit").get<std::size_t>();
  const std::int32_t conversation = encryption::wireValue(encryption::SpaceRecordKind::CONVERSATION);
  const std::int32_t labels = encryption::wireValue(encryption::SpaceRecordKind::CONVERSATION_METADATA);
  std::vector<space::EncryptedSpaceRecord> roots;
  for (const auto& r : records_) {
    if (r.spaceId == space && r.kind == conversation && (!after || r.objectId > *after)) roots.push_back(r);
  }
  std::sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) { return a.objectId < b.objectId; });
  Json entries = Json::array();
  for (std::size_t i = 0; i < roots.size() && i < limit; ++i) {
    // Stays null if the conversation has no metadata record beneath it, which differs from a
    // revision of 0.
    Json labelsRevision;
    for (const auto& r : records_) {
      if (r.spaceId == space && r.kind == labels && r.parentId == roots[i].objectId) labelsRevision = r.revision;
    }
    entries.push_back(Json{{"object_id", roots[i].objectId}, {"revision", roots[i].revision},
                           {"labels_revision", labelsRevision}});
  }
  Json next = roots.size() > limit ? Json(roots[limit - 1].objectId) : Json();
  return Json{{"conversations", entries}, {"next_after_object_id", next}};
}

// An unknown record is a successful null reply, not a 404.
Json SpaceRecordStandIn::recordGet(const Json& p) const {
  const auto record = find(p.at("p_space_id"), p.at("p_object_id"));
  return record ? toJson(*record) : Json();
}

// The device key comes from the reader, not from the parameters, so a call gets only the envelope
// of its own device, or null if there is none.
Json SpaceRecordStandIn::envelopeGet(const Reader& reader, const Json& p) const {
  auto it = envelopes_.find({p.at("p_space_id").get<std::string>(), p.at("p_epoch").get<std::int64_t>(),
                             reader.deviceKeyId});
  return it == envelopes_.end() ? Json() : toJson(it->second);
}

// Gives one envelope per distinct space and epoch among the records: two records at epoch 1 and
// one at epoch 2 in the same space need two. A pair with no envelope for this device is skipped
// without an error.
Json SpaceRecordStandIn::envelopesFor(const Reader& reader,
                                      const std::vector<space::EncryptedSpaceRecord>& records) const {
  std::vector<std::pair<std::string, std::int64_t>> used;
  for (const auto& r : records) {
    std::pair pair{r.spaceId, r.epoch};
    if (std::find(used.begin(), used.end(), pair) == used.end()) used.push_back(pair);
  }
  Json envelopes = Json::array();
  for (const auto& [space, epoch] : used) {
    auto it = envelopes_.find({space, epoch, reader.deviceKeyId});
    if (it != envelopes_.end()) envelopes.push_back(toJson(it->second));
  }
  return envelopes;
}

// Gathers a conversation, its messages, an optional private record and the envelopes for them in
// one reply. The call names no space; it is found from the reader. If no root is found, the reply
// still succeeds, with a null root and no messages.
Json SpaceRecordStandIn::conversationOpen(const Reader& reader, const std::string& accountId, const Json& p) const {
  const std::string conversationId = p.at("p_conversation_id");
  const std::optional<std::string> privateId = textOrNone(p.at("p_private_object_id"));
  const std::int32_t rootKind = encryption::wireValue(encryption::SpaceRecordKind::CONVERSATION);
  const std::int32_t messageKind = encryption::wireValue(encryption::SpaceRecordKind::MESSAGE_EVENT);

  std::optional<space::EncryptedSpaceRecord> root;
  for (const auto& r : records_) {
    // For a reader without a family, familyId is empty and equals no space id, so only the
    // personal space is searched.
    if (r.objectId == conversationId && r.kind == rootKind &&
        (r.spaceId == reader.personalSpaceId || r.spaceId == reader.familyId)) {
      root = r;
    }
  }
  std::vector<space::EncryptedSpaceRecord> messages;
  if (root) {
    // Unset means every message of the conversation, while an empty list in the call means none.
    std::optional<std::set<std::string>> wanted;
    if (!p.at("p_message_ids").is_null()) wanted = p.at("p_message_ids").get<std::set<std::string>>();
    for (const auto& r : records_) {
      if (r.spaceId == root->spaceId && r.kind == messageKind && r.parentId == conversationId &&
          (!wanted || wanted->count(r.objectId))) {
        messages.push_back(r);
      }
    }
  }
  // Messages are sent in full or not at all: 100 go out, but 101 give an empty list with
  // messages_truncated set.
  const bool truncated = faults_.truncateMessages || messages.size() > 100;
  if (truncated) messages.clear();
  std::optional<space::EncryptedSpaceRecord> privateRecord;
  // Looked up in the personal space only, even if the conversation lies in the family's.
  if (privateId && !faults_.omitPrivate) privateRecord = find(reader.personalSpaceId, *privateId);

  // Built after truncation, so the envelopes cover exactly the records the reply carries and not
  // messages that were cleared.
  std::vector<space::EncryptedSpaceRecord> carried = messages;
  if (root) carried.insert(carried.begin(), *root);
  if (privateRecord) carried.push_back(*privateRecord);

  // servedFor changes only the identity the reply states; the records and envelopes are still
  // chosen with the real reader.
  const family::ServingDevice served =
      faults_.servedFor.value_or(family::ServingDevice{accountId, reader.deviceKeyId, reader.personalSpaceId});
  Json messageArray = Json::array();
  for (const auto& m : messages) messageArray.push_back(toJson(m));
  return Json{{"account_id", served.accountId},
              {"device_key_id", served.deviceKeyId},
              {"personal_space_id", served.personalSpaceId.value_or(reader.personalSpaceId)},
              {"family_id", reader.familyId ? Json(*reader.familyId) : Json()},
              {"root", root ? toJson(*root) : Json()},
              {"messages", messageArray},
              {"messages_truncated", truncated},
              {"private", privateRecord ? toJson(*privateRecord) : Json()},
              {"private_omitted", faults_.omitPrivate},
              {"envelopes", envelopesFor(reader, carried)}};
}

// Returns the records in the order their ids were asked for. Ids that are unknown, of another kind
// or repeated are passed over without an error and do not use up room in the batch.
Json SpaceRecordStandIn::recordsByIds(const Reader& reader, const Json& p) const {
  const std::string space = p.at("p_space_id");
  const std::int32_t kind = p.at("p_kind");
  const auto ids = p.at("p_object_ids").get<std::vector<std::string>>();
  std::vector<space::EncryptedSpaceRecord> found;
  bool stopped = false;
  for (const std::string& id : ids) {
    const auto record = find(space, id);
    if (!record || record->kind != kind || contains(found, *record)) continue;
    // Tested only when a further record qualifies, so a batch that fits exactly has no cursor.
    // With a batchSize of 2, ids a, b, c give a and b with cursor b, while a, b alone give a null
    // cursor.
    if (found.size() == faults_.batchSize) {
      stopped = true;
      break;
    }
    found.push_back(*record);
  }
  Json next;
  if (stopped) next = faults_.cursorOnFirst ? found.front().objectId : found.back().objectId;
  Json envelopes = envelopesFor(reader, found);
  // The surplus envelope is appended after the drop, so with both faults set it is never the one
  // removed.
  if (faults_.dropEnvelope && !envelopes.empty()) envelopes.erase(envelopes.begin());
  if (faults_.surplusEnvelope) envelopes.push_back(toJson(*faults_.surplusEnvelope));

  // The order faults work on a copy after the cursor and envelopes are settled, so those still
  // describe the batch as it was found. The repeat follows the reversal and therefore doubles
  // whichever record is now first.
  std::vector<space::EncryptedSpaceRecord> sent = found;
  if (faults_.reverseBatch) std::reverse(sent.begin(), sent.end());
  if (faults_.repeatInBatch && !sent.empty()) sent.push_back(sent.front());
  Json records = Json::array();
  for (const auto& r : sent) records.push_back(toJson(r));
  return Json{{"records", records}, {"next_after_object_id", next}, {"envelopes", envelopes}};
}

}  // namespace vorla::localservices
