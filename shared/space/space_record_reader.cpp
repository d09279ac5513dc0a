#include "shared/space/space_record_reader.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "platform/core/errors.hpp"
#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/encryption/wipe_guard.hpp"
#include "shared/model/uuid.hpp"
#include "shared/space/space_checks.hpp"

namespace vorla::space {

namespace {

using Epoch = std::pair<std::string, std::int64_t>;

void requireCanonical(const std::optional<std::string>& id) {
  if (id) model::requireCanonicalUuid(*id);
}

// The reason a batched read gives for a record it leaves out.
std::string skipReason(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const encryption::RecordSignatureException& e) {
    return std::string(encryption::code(e.error()));
  } catch (...) {
    return "unreadable";
  }
}

// Wipes every opened key of a batch when the batch ends, however it ends.
struct BatchKeys {
  encryption::ICryptoBox& crypto;
  std::map<Epoch, platform::Bytes> keys;
  ~BatchKeys() {
    for (auto& [epoch, key] : keys) {
      try {
        crypto.wipe(key);
      } catch (...) {
      }
    }
  }
};

}  // namespace

SpaceRecordReader::SpaceRecordReader(std::shared_ptr<ISpaceRecordBackend> backend,
                                     std::shared_ptr<family::IFamilyDeviceAccess> devices,
                                     std::shared_ptr<encryption::ICryptoBox> crypto,
                                     std::shared_ptr<encryption::IRecordLists> lists, OnSkipped onSkipped,
                                     CurrentAccountQuery currentAccount)
    : backend_(std::move(backend)),
      devices_(std::move(devices)),
      crypto_(std::move(crypto)),
      lists_(std::move(lists)),
      onSkipped_(std::move(onSkipped)),
      currentAccount_(std::move(currentAccount)),
      signatures_(crypto_, lists_),
      deviceKeys_(crypto_, currentAccount_) {}

void SpaceRecordReader::checkAccount(const std::string& accountId) const {
  if (currentAccount_() != accountId) throw platform::IllegalStateError();
}

std::size_t SpaceRecordReader::cachedEnvelopes() {
  return envelopeLock_.withLock([&] { return envelopes_.size(); });
}

// ---- listings ----

SpaceRecordDirectory SpaceRecordReader::listIds(const std::string& accountId, const std::string& spaceId,
                                                SpaceRecordKind kind, const std::optional<std::string>& after) {
  model::requireCanonicalUuid(accountId);
  model::requireCanonicalUuid(spaceId);
  requireCanonical(after);
  return listPage(accountId, spaceId, kind, std::nullopt, after);
}

SpaceRecordDirectory SpaceRecordReader::listChildIds(const std::string& accountId, const std::string& spaceId,
                                                     SpaceRecordKind kind, const std::string& parentId,
                                                     const std::optional<std::string>& after) {
  model::requireCanonicalUuid(accountId);
  model::requireCanonicalUuid(spaceId);
  model::requireCanonicalUuid(parentId);
  requireCanonical(after);
  return listPage(accountId, spaceId, kind, parentId, after);
}

SpaceRecordDirectory SpaceRecordReader::listPage(const std::string& accountId, const std::string& spaceId,
                                                 SpaceRecordKind kind, const std::optional<std::string>& parentId,
                                                 const std::optional<std::string>& after) {
  checkAccount(accountId);
  SpaceRecordDirectory page =
      backend_->directory(accountId, SpaceRecordDirectoryQuery{spaceId, kind, parentId, after, PAGE_LIMIT});
  checkAccount(accountId);

  require(page.records.size() <= static_cast<std::size_t>(PAGE_LIMIT));
  std::optional<std::string> previous = after;
  for (const SpaceRecordMetadata& record : page.records) {
    const SpaceRecordContext context = record.context();
    require(context.spaceId() == spaceId);
    require(context.kind() == kind);
    require(context.parentId() == parentId);
    require(!previous || record.objectId > *previous);
    previous = record.objectId;
  }
  if (page.nextAfter) {
    require(page.records.size() == static_cast<std::size_t>(PAGE_LIMIT) &&
            *page.nextAfter == page.records.back().objectId);
  }
  return page;
}

ConversationRevisionPage SpaceRecordReader::listConversationRevisions(const std::string& accountId,
                                                                      const std::string& spaceId,
                                                                      const std::optional<std::string>& after) {
  model::requireCanonicalUuid(accountId);
  model::requireCanonicalUuid(spaceId);
  requireCanonical(after);
  checkAccount(accountId);
  ConversationRevisionPage page = backend_->conversationRevisions(accountId, spaceId, after, PAGE_LIMIT);
  checkAccount(accountId);

  require(page.conversations.size() <= static_cast<std::size_t>(PAGE_LIMIT));
  std::optional<std::string> previous = after;
  for (const ConversationRevisionEntry& entry : page.conversations) {
    model::requireCanonicalUuid(entry.objectId);
    require(entry.revision >= 1);
    require(!entry.labelsRevision || *entry.labelsRevision >= 1);
    require(!previous || entry.objectId > *previous);
    previous = entry.objectId;
  }
  if (page.nextAfter) {
    require(page.conversations.size() == static_cast<std::size_t>(PAGE_LIMIT) &&
            *page.nextAfter == page.conversations.back().objectId);
  }
  return page;
}

platform::OrderedMap<std::string, ConversationRevisions> SpaceRecordReader::conversationRevisions(
    const std::string& accountId, const std::string& spaceId) {
  constexpr int MAX_PAGES = 20;
  platform::OrderedMap<std::string, ConversationRevisions> revisions;
  std::optional<std::string> cursor;
  for (int pages = 0;; ++pages) {
    if (pages == MAX_PAGES) throw platform::IllegalStateError("Too many conversations to watch");
    ConversationRevisionPage page = listConversationRevisions(accountId, spaceId, cursor);
    for (const ConversationRevisionEntry& entry : page.conversations) {
      revisions.put(entry.objectId, ConversationRevisions{entry.revision, entry.labelsRevision});
    }
    if (!page.nextAfter) return revisions;
    cursor = std::move(page.nextAfter);
  }
}

// ---- batched read ----

void SpaceRecordReader::readByIdsErased(const std::string& accountId, const std::string& spaceId,
                                        SpaceRecordKind kind, const std::vector<std::string>& objectIds,
                                        std::optional<encryption::RecordAuthor> author, const Decode& decode) {
  model::requireCanonicalUuid(accountId);
  model::requireCanonicalUuid(spaceId);
  require(!objectIds.empty() && objectIds.size() <= kMaxRecordsPerRead &&
          std::set<std::string>(objectIds.begin(), objectIds.end()).size() == objectIds.size());
  for (const std::string& id : objectIds) model::requireCanonicalUuid(id);

  std::vector<std::string> remaining = objectIds;
  while (!remaining.empty()) {
    checkAccount(accountId);
    const SpaceRecordBatch batch = backend_->recordsByIds(accountId, spaceId, kind, remaining);
    const std::int64_t mark = lists_->recordFetchMark();
    checkAccount(accountId);

    std::ptrdiff_t previous = -1;
    std::set<Epoch> recordEpochs;
    for (const EncryptedSpaceRecord& record : batch.records) {
      const SpaceRecordContext context = record.metadata().context();
      require(context.spaceId() == spaceId);
      require(context.kind() == kind);
      const auto at = std::find(remaining.begin(), remaining.end(), record.objectId);
      const std::ptrdiff_t position = at == remaining.end() ? -1 : at - remaining.begin();
      require(position > previous);
      previous = position;
      recordEpochs.emplace(context.spaceId(), context.epoch());
    }
    if (batch.nextAfter) require(!batch.records.empty() && *batch.nextAfter == batch.records.back().objectId);

    std::set<Epoch> envelopeEpochs;
    for (const DeviceSpaceEnvelope& envelope : batch.envelopes) {
      require(envelopeEpochs.emplace(envelope.spaceId, envelope.epoch).second);
    }
    require(envelopeEpochs == recordEpochs);

    std::set<std::string> keyIds;
    for (const DeviceSpaceEnvelope& envelope : batch.envelopes) keyIds.insert(envelope.keyId);
    require(keyIds.size() <= 1);

    if (!keyIds.empty()) {
      const std::string keyId = *keyIds.begin();
      model::requireCanonicalUuid(keyId);
      devices_->withServedRead(
          accountId,
          [&] { return std::pair{family::ServingDevice{accountId, keyId, std::nullopt}, &batch}; },
          [&](const family::FamilyDeviceIdentity& identity, const SpaceRecordBatch* served) {
            decryptBatch(accountId, identity, FetchedBatch{*served, mark}, author, decode);
          });
    }

    if (!batch.nextAfter) break;
    remaining = idsAfterCursor(remaining, *batch.nextAfter);
  }
  checkAccount(accountId);
}

void SpaceRecordReader::decryptBatch(const std::string& accountId, const family::FamilyDeviceIdentity& identity,
                                     const FetchedBatch& fetched, std::optional<encryption::RecordAuthor> author,
                                     const Decode& decode) {
  require(identity.accountId == accountId);
  std::map<Epoch, const DeviceSpaceEnvelope*> envelopes;
  for (const DeviceSpaceEnvelope& envelope : fetched.batch.envelopes) {
    envelopes.emplace(Epoch{envelope.spaceId, envelope.epoch}, &envelope);
  }
  BatchKeys opened{*crypto_, {}};

  for (const EncryptedSpaceRecord& record : fetched.batch.records) {
    const SpaceRecordMetadata metadata = record.metadata();
    const SpaceRecordContext context = metadata.context();
    try {
      const Epoch epoch{context.spaceId(), context.epoch()};
      auto key = opened.keys.find(epoch);
      if (key == opened.keys.end()) {
        checkAccount(accountId);
        const auto envelope = envelopes.find(epoch);
        if (envelope == envelopes.end()) throw platform::IllegalArgumentError("Required value was null.");
        const platform::Bytes sealed = requireLowerHex(envelope->second->ciphertext, kMaxEnvelopeCiphertextBytes);
        const encryption::SpaceKeyEnvelopeContext envelopeContext(context.spaceId(), context.epoch(), identity.keyId,
                                                                  encryption::SpaceKeyRecipientKind::DEVICE);
        platform::Bytes spaceKey = encryption::SpaceKeyEnvelopeCodec(crypto_).open(sealed, envelopeContext, identity.seed);
        encryption::WipeGuard wipeUnfiled(*crypto_, spaceKey);
        key = opened.keys.emplace(epoch, std::move(spaceKey)).first;
      }
      decryptWithKey(accountId, FetchedRecord{record, context, fetched.fetchMark}, key->second, author,
                     [&](const platform::Bytes& payload) { decode(metadata, payload); });
    } catch (const platform::CancellationError&) {
      throw;
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (!platform::isOrdinaryFailure(failure)) throw;
      checkAccount(accountId);
      const SkippedRecordException skipped(context.kind(), skipReason(failure));
      onSkipped_(skipped);
    }
  }
}

// ---- single record ----

bool SpaceRecordReader::readCurrentErased(const std::string& accountId, const std::string& spaceId,
                                          const std::string& objectId, const Decode& decode) {
  model::requireCanonicalUuid(accountId);
  model::requireCanonicalUuid(spaceId);
  model::requireCanonicalUuid(objectId);
  checkAccount(accountId);
  const bool found = devices_->withDevice(accountId, [&](const family::FamilyDeviceIdentity& identity) {
    const std::optional<EncryptedSpaceRecord> record = backend_->record(accountId, spaceId, objectId);
    if (!record) return false;
    const std::int64_t mark = lists_->recordFetchMark();
    const SpaceRecordMetadata metadata = record->metadata();
    SpaceRecordContext context = metadata.context();
    require(context.spaceId() == spaceId && context.objectId() == objectId);
    decrypt(accountId, identity, FetchedRecord{*record, std::move(context), mark},
            [&](const platform::Bytes& payload) { decode(metadata, payload); });
    return true;
  });
  checkAccount(accountId);
  return found;
}

void SpaceRecordReader::decrypt(const std::string& accountId, const family::FamilyDeviceIdentity& identity,
                                const FetchedRecord& fetched, const Payload& decode) {
  platform::Bytes key = openKey(accountId, identity, fetched.context);
  encryption::WipeGuard wipeKey(*crypto_, key);
  decryptWithKey(accountId, fetched, key, std::nullopt, decode);
}

platform::Bytes SpaceRecordReader::openKey(const std::string& accountId, const family::FamilyDeviceIdentity& identity,
                                           const SpaceRecordContext& context) {
  const EnvelopeKey cacheKey{accountId, context.spaceId(), context.epoch(), identity.keyId};
  std::optional<DeviceSpaceEnvelope> envelope = envelopeLock_.withLock([&]() -> std::optional<DeviceSpaceEnvelope> {
    const auto cached = envelopes_.find(cacheKey);
    if (cached == envelopes_.end()) return std::nullopt;
    return cached->second;
  });
  if (!envelope) {
    // Fetched outside the lock: two reads that miss together both fetch, the later store wins.
    envelope = backend_->envelope(accountId, context.spaceId(), context.epoch());
    if (!envelope) throw platform::IllegalArgumentError("Required value was null.");
    envelopeLock_.withLock([&] {
      if (envelopes_.size() >= ENVELOPE_CACHE_LIMIT) envelopes_.clear();
      envelopes_.insert_or_assign(cacheKey, *envelope);
    });
  }
  return deviceKeys_.open(accountId, identity, context.spaceId(), context.epoch(), *envelope);
}

void SpaceRecordReader::decryptWithKey(const std::string& accountId, const FetchedRecord& fetched,
                                       const platform::Bytes& key, std::optional<encryption::RecordAuthor> author,
                                       const Payload& decode) {
  checkAccount(accountId);
  const platform::Bytes sealed = requireLowerHex(fetched.record.ciphertext, kMaxRecordCiphertextBytes);
  platform::Bytes plaintext = encryption::SpaceContentCipher(crypto_).decrypt(fetched.context, key, sealed);
  encryption::WipeGuard wipePlaintext(*crypto_, plaintext);
  platform::Bytes payload =
      signatures_.signedPayload(accountId, fetched.context, plaintext, fetched.fetchMark, author);
  // Declared after the plaintext's guard: the payload is wiped first, then the plaintext.
  encryption::WipeGuard wipePayload(*crypto_, payload);
  checkAccount(accountId);
  decode(payload);
  checkAccount(accountId);
}

// ---- conversation opening ----

void SpaceRecordReader::openConversationErased(const std::string& conversationId,
                                               const PrivateObjectId& privateObjectId, const Block& block) {
  model::requireCanonicalUuid(conversationId);
  const std::optional<std::string> account = currentAccount_();
  if (!account) throw platform::IllegalArgumentError("Required value was null.");
  const std::string accountId = *account;
  model::requireCanonicalUuid(accountId);
  const std::string privateId = privateObjectId(accountId);
  model::requireCanonicalUuid(privateId);

  std::int64_t fetchMark = 0;
  devices_->withServedRead(
      accountId,
      [&] {
        ConversationOpenResponse reply = backend_->conversationOpen(accountId, conversationId, std::nullopt, privateId);
        fetchMark = lists_->recordFetchMark();
        checkAccount(accountId);
        family::ServingDevice served = reply.servingDevice();
        return std::pair{std::move(served), std::move(reply)};
      },
      [&](const family::FamilyDeviceIdentity& identity, const ConversationOpenResponse& reply) {
        checkOpenResponse(reply, accountId, conversationId, privateId, identity);
        OpenedConversation::openErased(reply, privateId, identity, fetchMark,
                                       OpenedConversation::Reading{backend_, crypto_, lists_, currentAccount_}, block);
      });
  checkAccount(accountId);
}

}  // namespace vorla::space
