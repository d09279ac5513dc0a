#include "shared/space/opened_conversation.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/encryption/wipe_guard.hpp"
#include "shared/model/uuid.hpp"
#include "shared/space/space_checks.hpp"

namespace vorla::space {

namespace {

constexpr std::size_t kInitialBuckets = 8;

bool isCanonical(const std::string& id) {
  try {
    model::requireCanonicalUuid(id);
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

void combineRecordHash(std::size_t& seed, std::size_t value) { seed = seed * 31 + value; }

// Wipes the opened keys when the block is left, by return or by exception.
struct WipeKeysOnExit {
  OpenedConversation& opened;
  ~WipeKeysOnExit() { opened.wipeKeys(); }
};

}  // namespace

std::size_t OpenedConversation::EpochHash::operator()(const Epoch& epoch) const noexcept {
  std::size_t seed = std::hash<std::string>()(epoch.first);
  combineRecordHash(seed, std::hash<std::int64_t>()(epoch.second));
  return seed;
}

std::size_t OpenedConversation::RecordHash::operator()(const EncryptedSpaceRecord& r) const noexcept {
  const std::hash<std::string> text;
  std::size_t seed = text(r.spaceId);
  combineRecordHash(seed, text(r.objectId));
  combineRecordHash(seed, std::hash<std::int32_t>()(r.kind));
  combineRecordHash(seed, r.parentId ? text(*r.parentId) : 0);
  combineRecordHash(seed, std::hash<std::int64_t>()(r.epoch));
  combineRecordHash(seed, std::hash<std::int64_t>()(r.revision));
  combineRecordHash(seed, text(r.createdBy));
  combineRecordHash(seed, text(r.updatedBy));
  combineRecordHash(seed, text(r.ciphertext));
  return seed;
}

void OpenedConversation::openErased(const ConversationOpenResponse& reply, const std::string& privateObjectId,
                                    const family::FamilyDeviceIdentity& identity, std::int64_t fetchMark,
                                    Reading reading, const Block& block) {
  OpenedConversation opened(reply, privateObjectId, identity, std::move(reading));
  WipeKeysOnExit wipe{opened};
  std::vector<EncryptedSpaceRecord> carried{opened.root_};
  if (opened.privateRecord_) carried.push_back(*opened.privateRecord_);
  if (opened.messages_) carried.insert(carried.end(), opened.messages_->begin(), opened.messages_->end());
  opened.acceptEnvelopes(reply.envelopes, carried, false);
  opened.enter(carried, fetchMark);
  block(opened);
}

OpenedConversation::OpenedConversation(const ConversationOpenResponse& reply, std::string privateObjectId,
                                       const family::FamilyDeviceIdentity& identity, Reading reading)
    : access_{reply.accountId, reply.personalSpaceId, reply.familyId},
      root_(reply.root ? *reply.root : throw platform::IllegalStateError("Conversation not found")),
      privateObjectId_(std::move(privateObjectId)),
      privateRecord_(reply.privateRecord),
      privateOmitted_(reply.privateOmitted),
      reading_(std::move(reading)),
      identity_(identity),
      signatures_(reading_.crypto, reading_.lists),
      fetchMarks_(kInitialBuckets),
      envelopeByEpoch_(kInitialBuckets),
      keyByEpoch_(kInitialBuckets) {
  if (!reply.messagesTruncated) messages_ = reply.messages;
}

OpenedConversation::~OpenedConversation() { wipeKeys(); }

void OpenedConversation::checkAccount() const { check(reading_.currentAccount() == access_.accountId); }

void OpenedConversation::enter(const std::vector<EncryptedSpaceRecord>& records, std::int64_t mark) {
  for (const EncryptedSpaceRecord& record : records) fetchMarks_[record] = mark;
}

std::optional<std::vector<EncryptedSpaceRecord>> OpenedConversation::messagesByIds(
    const std::vector<std::string>& ids) {
  require(!ids.empty() && ids.size() <= kMaxRecordsPerRead);
  require(std::set<std::string>(ids.begin(), ids.end()).size() == ids.size());
  for (const std::string& id : ids) model::requireCanonicalUuid(id);

  std::map<std::string, EncryptedSpaceRecord> found;
  std::vector<std::string> pending = ids;
  while (!pending.empty()) {
    const SpaceRecordBatch fetched = batch(root_.spaceId, SpaceRecordKind::MESSAGE_EVENT, pending);
    for (const EncryptedSpaceRecord& record : fetched.records) {
      check(record.kind == encryption::wireValue(SpaceRecordKind::MESSAGE_EVENT) && record.parentId &&
            *record.parentId == root_.objectId && record.spaceId == root_.spaceId);
      found.insert_or_assign(record.objectId, record);
    }
    if (!fetched.nextAfter) break;
    pending = idsAfterCursor(pending, *fetched.nextAfter);
  }
  if (found.size() != ids.size()) return std::nullopt;
  std::vector<EncryptedSpaceRecord> ordered;
  ordered.reserve(ids.size());
  for (const std::string& id : ids) ordered.push_back(found.at(id));
  return ordered;
}

std::optional<EncryptedSpaceRecord> OpenedConversation::privateById() {
  check(privateOmitted_);
  const SpaceRecordBatch fetched =
      batch(access_.personalSpaceId, SpaceRecordKind::PRIVATE_CONVERSATION, {privateObjectId_});
  if (fetched.records.empty()) return std::nullopt;
  const EncryptedSpaceRecord& record = fetched.records.front();
  check(matchesPrivateRecord(record, access_, privateObjectId_));
  return record;
}

SpaceRecordBatch OpenedConversation::batch(const std::string& spaceId, SpaceRecordKind kind,
                                           const std::vector<std::string>& objectIds) {
  checkAccount();
  SpaceRecordBatch fetched = reading_.backend->recordsByIds(access_.accountId, spaceId, kind, objectIds);
  const std::int64_t mark = reading_.lists->recordFetchMark();
  checkAccount();

  std::optional<std::size_t> previous;
  for (const EncryptedSpaceRecord& record : fetched.records) {
    const SpaceRecordContext context = record.metadata().context();
    require(context.spaceId() == spaceId && context.kind() == kind);
    const auto at = std::find(objectIds.begin(), objectIds.end(), record.objectId);
    require(at != objectIds.end());
    const auto position = static_cast<std::size_t>(at - objectIds.begin());
    require(!previous || position > *previous);
    previous = position;
  }
  if (fetched.nextAfter) require(!fetched.records.empty() && *fetched.nextAfter == fetched.records.back().objectId);
  acceptEnvelopes(fetched.envelopes, fetched.records, true);
  enter(fetched.records, mark);
  return fetched;
}

void OpenedConversation::acceptEnvelopes(const std::vector<DeviceSpaceEnvelope>& envelopes,
                                         const std::vector<EncryptedSpaceRecord>& records, bool exactCover) {
  std::set<Epoch> used;
  for (const EncryptedSpaceRecord& record : records) used.emplace(record.spaceId, record.epoch);
  std::set<Epoch> offered;
  for (const DeviceSpaceEnvelope& envelope : envelopes) {
    const Epoch pair{envelope.spaceId, envelope.epoch};
    require(offered.insert(pair).second && used.count(pair) == 1);
  }
  if (exactCover) require(offered == used);

  for (const DeviceSpaceEnvelope& envelope : envelopes) {
    require(isCanonical(envelope.spaceId) && envelope.keyId == identity_.keyId && envelope.epoch > 0);
    const Epoch pair{envelope.spaceId, envelope.epoch};
    const auto known = envelopeByEpoch_.find(pair);
    require(known == envelopeByEpoch_.end() || known->second == envelope);
    envelopeByEpoch_.insert_or_assign(pair, envelope);
  }
}

const platform::Bytes& OpenedConversation::key(const std::string& spaceId, std::int64_t epoch) {
  const Epoch pair{spaceId, epoch};
  if (const auto opened = keyByEpoch_.find(pair); opened != keyByEpoch_.end()) return opened->second;
  const auto envelope = envelopeByEpoch_.find(pair);
  if (envelope == envelopeByEpoch_.end()) throw platform::IllegalArgumentError("Required value was null.");
  checkAccount();
  const platform::Bytes sealed = requireLowerHex(envelope->second.ciphertext, kMaxEnvelopeCiphertextBytes);
  const encryption::SpaceKeyEnvelopeContext context(spaceId, epoch, identity_.keyId,
                                                    encryption::SpaceKeyRecipientKind::DEVICE);
  platform::Bytes opened = encryption::SpaceKeyEnvelopeCodec(reading_.crypto).open(sealed, context, identity_.seed);
  try {
    return keyByEpoch_.emplace(pair, std::move(opened)).first->second;
  } catch (...) {
    reading_.crypto->wipe(opened);
    throw;
  }
}

void OpenedConversation::decryptErased(const EncryptedSpaceRecord& record, const Decode& decode) {
  const std::int64_t mark = fetchedAt(record);
  const SpaceRecordMetadata metadata = record.metadata();
  const SpaceRecordContext context = metadata.context();
  const platform::Bytes& spaceKey = key(context.spaceId(), context.epoch());
  checkAccount();
  const platform::Bytes sealed = requireLowerHex(record.ciphertext, kMaxRecordCiphertextBytes);
  platform::Bytes plaintext = encryption::SpaceContentCipher(reading_.crypto).decrypt(context, spaceKey, sealed);
  encryption::WipeGuard wipePlaintext(*reading_.crypto, plaintext);
  platform::Bytes payload = signatures_.signedPayload(access_.accountId, context, plaintext, mark, std::nullopt);
  encryption::WipeGuard wipePayload(*reading_.crypto, payload);
  checkAccount();
  decode(metadata, payload);
  checkAccount();
}

std::int64_t OpenedConversation::fetchedAt(const EncryptedSpaceRecord& record) const {
  const auto found = fetchMarks_.find(record);
  if (found == fetchMarks_.end()) throw platform::IllegalStateError("Required value was null.");
  return found->second;
}

void OpenedConversation::wipeKeys() noexcept {
  for (auto& [pair, key] : keyByEpoch_) {
    try {
      reading_.crypto->wipe(key);
    } catch (...) {
    }
  }
  keyByEpoch_.clear();
}

bool OpenedConversation::matchesPrivateRecord(const EncryptedSpaceRecord& record,
                                              const ConversationHistoryAccess& access,
                                              const std::string& privateObjectId) {
  return record.kind == encryption::wireValue(SpaceRecordKind::PRIVATE_CONVERSATION) && !record.parentId &&
         record.spaceId == access.personalSpaceId && record.objectId == privateObjectId &&
         record.createdBy == access.accountId;
}

}  // namespace vorla::space
