#pragma once
// This device's encrypted PUSH_TOKEN record in the account's personal space: written and kept
// fresh by the push registration, marked revoked when the device signs out, and the records of
// removed devices marked revoked. The object id of the own record is kept under
// "push-token.object." + account id in the given secure storage. Holds no state of its own; the
// caller serialises the operations. Failures of the reader, the writer and the storage pass
// unchanged; a body that does not decode counts as absent (or is skipped).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/time/clock.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/services/push/push_preview_keys.hpp"
#include "shared/services/push/push_token_payload.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_record_writer.hpp"

namespace vorla::services {

class IPushTokenRecords {
 public:
  virtual ~IPushTokenRecords() = default;
  // Each blocks. Writes (or keeps) this device's record for the registration.
  virtual PushRegistrationResult registerDevice(const std::string& accountId, const std::string& personalSpaceId,
                                                const std::string& deviceKeyId,
                                                const PushRegistration& registration) = 0;
  virtual void revokeOwn(const std::string& accountId, const std::string& personalSpaceId,
                         const std::string& deviceKeyId) = 0;
  // The number of records revoked.
  virtual std::int32_t revokeDevices(const std::string& accountId, const std::string& personalSpaceId,
                                     const std::set<std::string>& deviceKeyIds) = 0;
};

class PushTokenRecords final : public IPushTokenRecords {
 public:
  static constexpr const char* kMarkerPrefix = "push-token.object.";

  // The record as read: its revision and its body, absent when the body did not decode.
  struct Current {
    std::int64_t revision = 0;
    std::optional<PushTokenPayload> payload;

    bool operator==(const Current&) const = default;
    std::string toText() const;
  };

  using Now = std::function<platform::Instant()>;
  using NewObjectId = std::function<std::string()>;

  // `now` null: the system clock; `newObjectId` null: a random canonical UUID; `pushKeys` may
  // be null (then no key is published or forgotten).
  PushTokenRecords(std::shared_ptr<space::SpaceRecordWriter> writer, std::shared_ptr<space::SpaceRecordReader> reader,
                   std::shared_ptr<lumar::ISecureStorage> storage, Now now = nullptr, NewObjectId newObjectId = nullptr,
                   std::shared_ptr<IPushPreviewKeys> pushKeys = nullptr);

  PushRegistrationResult registerDevice(const std::string& accountId, const std::string& personalSpaceId,
                                        const std::string& deviceKeyId, const PushRegistration& registration) override;
  void revokeOwn(const std::string& accountId, const std::string& personalSpaceId,
                 const std::string& deviceKeyId) override;
  std::int32_t revokeDevices(const std::string& accountId, const std::string& personalSpaceId,
                             const std::set<std::string>& deviceKeyIds) override;

  // "Check failed." for a record of another kind or with a parent.
  std::optional<Current> read(const std::string& accountId, const std::string& personalSpaceId,
                              const std::string& objectId);
  // The own record's object id (a new one stored when none is usable) and the record, if any.
  std::pair<std::string, std::optional<Current>> ownRecord(const std::string& accountId,
                                                           const std::string& personalSpaceId,
                                                           const std::string& deviceKeyId);

 private:
  void write(const std::string& accountId, const std::string& personalSpaceId, const std::string& objectId,
             std::int64_t expectedRevision, const PushTokenPayload& payload);
  void revokeRecord(const std::string& accountId, const std::string& personalSpaceId, const std::string& objectId,
                    std::int64_t revision, const PushTokenPayload& payload);
  std::string nowText() const;

  std::shared_ptr<space::SpaceRecordWriter> writer_;
  std::shared_ptr<space::SpaceRecordReader> reader_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  Now now_;
  NewObjectId newObjectId_;
  std::shared_ptr<IPushPreviewKeys> pushKeys_;
};

}  // namespace vorla::services
