/*
 * Writes and revokes push-token records in the personal space, remembering this device's object id
 * per account as a marker in secure storage. Registering resolves the marker, publishes the
 * preview key and writes only when the stored record differs or has aged. Each write carries the
 * revision read with the record, or 0 when there is none. Revoking this device follows the marker,
 * while revoking others lists the whole space. No lock is taken here, so callers must serialise
 * calls: looking up a marker and storing one are separate steps.
 */
#include "shared/services/push/push_token_records.hpp"

#include <chrono>
#include <vector>

#include "platform/core/errors.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::services {

namespace {

using space::SpaceRecordKind;

// A record last seen 23 hours ago is current; at exactly 24 hours it is written again, which
// renews its last-seen time.
constexpr std::chrono::hours kFreshFor{24};

std::string markerKey(const std::string& accountId) { return PushTokenRecords::kMarkerPrefix + accountId; }

space::SpaceRecordAddress addressOf(const std::string& personalSpaceId, const std::string& objectId) {
  return space::SpaceRecordAddress{personalSpaceId, objectId, SpaceRecordKind::PUSH_TOKEN, std::nullopt};
}

// What a later revocation needs from a listed record: the revision to write against and the
// payload to rewrite.
struct Listed {
  std::string objectId;
  std::int64_t revision = 0;
  std::optional<PushTokenPayload> payload;
};

// An unreadable body leaves the payload absent instead of ending the whole listing.
Listed listedOf(const space::SpaceRecordMetadata& metadata, const platform::Bytes& body) {
  return Listed{metadata.objectId, metadata.revision, PushTokenPayload::tryDecode(body)};
}

// Whether the stored record already says what the registration would write.
bool isCurrent(const PushTokenPayload& existing, const PushRegistration& registration,
               const std::optional<std::string>& key, platform::Instant now) {
  // Token, device and state are not compared here, because registerDevice settles them before it
  // calls.
  if (existing.platform() != registration.platform) return false;
  if (existing.apnsEnvironment() != registration.apnsEnvironment) return false;
  if (existing.appVersion() != registration.appVersion) return false;
  // A zone only has to be there: a changed zone alone waits for the next refresh.
  if (registration.timeZone && !existing.timeZone()) return false;
  // With no new key there is nothing to compare, so a failed publish alone causes no write.
  if (key && existing.pushPublicKey() != key) return false;
  const std::optional<platform::Instant> lastSeen = platform::tryParseInstant(existing.lastSeenAt());
  // A last-seen text that does not parse counts as stale, so the record is rewritten with a
  // readable one.
  return lastSeen && now - *lastSeen < kFreshFor;
}

}  // namespace

std::string PushTokenRecords::Current::toText() const {
  return "Current(revision=" + std::to_string(revision) + ", payload=" +
         (payload ? payload->toText() : std::string("null")) + ")";
}

// A null `now` or `newObjectId` falls back to the wall clock or random ids. A null `pushKeys`
// stays null, and devices then register without publishing a preview key.
PushTokenRecords::PushTokenRecords(std::shared_ptr<space::SpaceRecordWriter> writer,
                                   std::shared_ptr<space::SpaceRecordReader> reader,
                                   std::shared_ptr<lumar::ISecureStorage> storage, Now now, NewObjectId newObjectId,
                                   std::shared_ptr<IPushPreviewKeys> pushKeys)
    : writer_(std::move(writer)),
      reader_(std::move(reader)),
      storage_(std::move(storage)),
      now_(now ? std::move(now) : Now([] { return platform::systemWallClock().now(); })),
      newObjectId_(newObjectId ? std::move(newObjectId) : NewObjectId([] { return model::randomMessageId(); })),
      pushKeys_(std::move(pushKeys)) {}

std::string PushTokenRecords::nowText() const { return platform::formatInstant(now_()); }

std::optional<PushTokenRecords::Current> PushTokenRecords::read(const std::string& accountId,
                                                                const std::string& personalSpaceId,
                                                                const std::string& objectId) {
  return reader_->readCurrent(accountId, personalSpaceId, objectId,
                              [](const space::SpaceRecordMetadata& metadata, const platform::Bytes& body) {
                                // A record of another kind, or one with a parent, is not a
                                // push-token record; throwing keeps the caller from writing over
                                // it. A body that does not decode is no error here and leaves just
                                // the payload absent.
                                if (metadata.kind != static_cast<std::int32_t>(SpaceRecordKind::PUSH_TOKEN) ||
                                    metadata.parentId) {
                                  throw platform::IllegalStateError();
                                }
                                return Current{metadata.revision, PushTokenPayload::tryDecode(body)};
                              });
}

std::pair<std::string, std::optional<PushTokenRecords::Current>> PushTokenRecords::ownRecord(
    const std::string& accountId, const std::string& personalSpaceId, const std::string& deviceKeyId) {
  if (std::optional<std::string> marker = storage_->retrieveString(markerKey(accountId))) {
    std::optional<Current> current = read(accountId, personalSpaceId, *marker);
    // The marker can name a record that does not exist, for instance after an attempt that failed
    // between storing the id and writing. The same id is used again.
    if (!current) return {*marker, std::nullopt};
    if (current->payload && current->payload->deviceKeyId() == deviceKeyId) return {*marker, std::move(current)};
  }
  // No marker, or it names a record of another device or one that does not decode: a new id.
  std::string objectId = newObjectId_();
  // Stored before the record is written, so a retry after a failed write returns to this id and
  // does not leave a second record behind.
  storage_->storeString(markerKey(accountId), objectId);
  return {objectId, std::nullopt};
}

PushRegistrationResult PushTokenRecords::registerDevice(const std::string& accountId,
                                                        const std::string& personalSpaceId,
                                                        const std::string& deviceKeyId,
                                                        const PushRegistration& registration) {
  auto [objectId, current] = ownRecord(accountId, personalSpaceId, deviceKeyId);
  // Runs on every call, even one that ends up writing nothing, so the stored secret is renewed
  // each time. Without a key the registration still goes on.
  const std::optional<std::string> key = pushKeys_ ? pushKeys_->publish(accountId) : std::nullopt;
  const std::optional<PushTokenPayload> existing = current ? current->payload : std::nullopt;
  // One instant serves both the age check and the written times.
  const platform::Instant now = now_();
  if (existing && existing->token() == registration.token && existing->deviceKeyId() == deviceKeyId) {
    // Only the token that was revoked is refused; a different token goes on and writes an active
    // record over the revoked one.
    if (existing->state() == PushTokenState::REVOKED) return PushRegistrationResult::REFUSED_TOKEN;
    if (isCurrent(*existing, registration, key, now)) return PushRegistrationResult::UNCHANGED;
  }
  const std::string nowText = platform::formatInstant(now);
  std::optional<std::string> publicKey = key;
  // When publishing gave no key, the one already on record is carried over instead of being
  // erased.
  if (!publicKey && existing && existing->deviceKeyId() == deviceKeyId) publicKey = existing->pushPublicKey();
  // A record created on Monday and registered again on Wednesday keeps Monday as its creation time
  // and gets Wednesday as last seen. A missing time zone likewise falls back to the stored one.
  const PushTokenPayload payload(deviceKeyId, registration.token, registration.platform, registration.apnsEnvironment,
                                 registration.appVersion, existing ? existing->createdAt() : nowText, nowText,
                                 PushTokenState::ACTIVE,
                                 registration.timeZone ? registration.timeZone
                                                       : (existing ? existing->timeZone() : std::nullopt),
                                 std::move(publicKey));
  write(accountId, personalSpaceId, objectId, current ? current->revision : 0, payload);
  return PushRegistrationResult::WRITTEN;
}

void PushTokenRecords::write(const std::string& accountId, const std::string& personalSpaceId,
                             const std::string& objectId, std::int64_t expectedRevision,
                             const PushTokenPayload& payload) {
  platform::Bytes plaintext = payload.encode();
  writer_->put(accountId, addressOf(personalSpaceId, objectId), expectedRevision, plaintext);
}

void PushTokenRecords::revokeRecord(const std::string& accountId, const std::string& personalSpaceId,
                                    const std::string& objectId, std::int64_t revision,
                                    const PushTokenPayload& payload) {
  write(accountId, personalSpaceId, objectId, revision, payload.revoked(nowText()));
}

void PushTokenRecords::revokeOwn(const std::string& accountId, const std::string& personalSpaceId,
                                 const std::string& deviceKeyId) {
  // The local secret goes first, so it is already removed if a later step throws.
  if (pushKeys_) pushKeys_->forget();
  const std::optional<std::string> marker = storage_->retrieveString(markerKey(accountId));
  if (!marker) return;
  const std::optional<Current> current = read(accountId, personalSpaceId, *marker);
  // A record that is already revoked, unreadable or owned by another device is left as it is, and
  // the marker is still deleted below.
  if (current && current->payload && current->payload->state() == PushTokenState::ACTIVE &&
      current->payload->deviceKeyId() == deviceKeyId) {
    revokeRecord(accountId, personalSpaceId, *marker, current->revision, *current->payload);
  }
  // Reached only when the steps above did not throw, so after a failure a repeated call can still
  // find the record. Once the marker is gone, the next registration starts a new record under a
  // new id, and the earlier refusal of the token no longer applies.
  storage_->deleteItem(markerKey(accountId));
}

std::int32_t PushTokenRecords::revokeDevices(const std::string& accountId, const std::string& personalSpaceId,
                                             const std::set<std::string>& deviceKeyIds) {
  if (deviceKeyIds.empty()) return 0;
  std::vector<Listed> kept;
  std::optional<std::string> after;
  // The cursor ends the loop, not an empty page: a page without records but with a nextAfter is
  // followed by another request.
  do {
    const space::SpaceRecordDirectory page =
        reader_->listIds(accountId, personalSpaceId, SpaceRecordKind::PUSH_TOKEN, after);
    if (!page.records.empty()) {
      std::vector<std::string> ids;
      ids.reserve(page.records.size());
      for (const auto& record : page.records) ids.push_back(record.objectId);
      // The listing gives ids only, so the bodies of each page are fetched in a second call before
      // state and device can be checked.
      for (Listed& listed : reader_->readByIds(accountId, personalSpaceId, SpaceRecordKind::PUSH_TOKEN, ids,
                                               std::nullopt, listedOf)) {
        if (listed.payload && listed.payload->state() == PushTokenState::ACTIVE &&
            deviceKeyIds.contains(listed.payload->deviceKeyId())) {
          kept.push_back(std::move(listed));
        }
      }
    }
    after = page.nextAfter;
  } while (after);
  // Writing starts after the last page, so the listing is not changed while it is being walked.
  // The writes are separate: if the third of five throws, two stay revoked, and a repeated call
  // skips them because they are no longer active.
  for (const Listed& listed : kept) {
    revokeRecord(accountId, personalSpaceId, listed.objectId, listed.revision, *listed.payload);
  }
  // Counts records, not devices: a device with two active records adds two, and one without any
  // adds nothing.
  return static_cast<std::int32_t>(kept.size());
}

}  // namespace vorla::services
