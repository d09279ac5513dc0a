#pragma once
// The inviter's record of each invitation: an encrypted space record of kind INVITATION in the
// inviter's personal space, under the invitation id, holding the link secret while the
// invitation is open, the signed authorization's bytes, the invitee's address, the creation
// time, an operation id, the state and two flags the completion sets. InvitationRecordStore
// writes and reads its JSON text, retries an update on a revision conflict and keeps a local
// memory of ended invitations (8 days) so a device that saw an invitation end never reports it
// open again while the server still serves an older revision.
//
// Locking: the store's mutex is a leaf, held only around the read-modify-write of the
// ended-invitations entry (rememberEnded, forget). Decrypted record bytes are wiped after
// decoding on every path.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "platform/core/ordered_map.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/list_bytes.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace vorla::space {
class SpaceRecordReader;
class SpaceRecordWriter;
}  // namespace vorla::space

namespace vorla::family {

class SpaceKeyReads;

enum class RecordState { OPEN, CANCELLED, COMPLETED };
BOOST_DESCRIBE_ENUM(RecordState, OPEN, CANCELLED, COMPLETED)

// The lower-cased name: "open", "cancelled", "completed".
std::string_view jsonNameOf(RecordState state);

struct RecordSummary {
  bool open = false;
  bool unreadable = false;
  bool failed = false;
  bool windowExpired = false;
  std::int64_t createdAtMs = 0;
  bool keepsLink = false;

  bool operator==(const RecordSummary&) const = default;
  std::string toText() const;
};
BOOST_DESCRIBE_STRUCT(RecordSummary, (), (open, unreadable, failed, windowExpired, createdAtMs, keepsLink))

struct InvitationRecord {
  std::string invitationId;
  std::string familyId;
  // 64 lower-case hexadecimal digits; only while the invitation is open.
  std::optional<std::string> secret;
  encryption::ListBytes authorization;
  std::string email;
  std::int64_t createdAtMs = 0;
  std::string operationId;
  bool failed = false;
  bool windowExpired = false;
  RecordState state = RecordState::OPEN;
  // Not stored: the revision read (0 for a new record or a placeholder) and whether this is the
  // placeholder of a record that could not be read.
  std::int64_t revision = 0;
  bool unreadable = false;

  InvitationRecord() = default;
  InvitationRecord(const InvitationRecord&) = default;
  InvitationRecord(InvitationRecord&&) = default;
  InvitationRecord& operator=(const InvitationRecord&) = default;
  InvitationRecord& operator=(InvitationRecord&&) = default;
  // Zeroes the secret's characters.
  ~InvitationRecord();

  bool operator==(const InvitationRecord&) const = default;
  RecordSummary summary() const;
  std::string toText() const { return "InvitationRecord(REDACTED)"; }
};

std::size_t hashOf(const InvitationRecord& record);

// The placeholder of a stored record whose reading failed; never written back.
InvitationRecord unreadableRecord(const std::string& invitationId, std::int64_t revision);

// What the records port reads: the stored revision and a private copy of the decrypted bytes.
struct InvitationRecordBytes {
  std::int64_t revision = 0;
  platform::Bytes plaintext;
};

class IInvitationRecords {
 public:
  virtual ~IInvitationRecords() = default;
  // Each blocks; ids are canonical UUID texts.
  virtual std::optional<InvitationRecordBytes> read(const std::string& accountId, const std::string& personalSpaceId,
                                                    const std::string& invitationId) = 0;
  virtual bool writable(const std::string& accountId, const std::string& personalSpaceId) = 0;
  // expectedRevision: the revision read, 0 for a new record. The plaintext is the port's from
  // here on (it may zero it).
  virtual void write(const std::string& accountId, const std::string& personalSpaceId, const std::string& invitationId,
                     std::int64_t expectedRevision, platform::Bytes plaintext) = 0;
};

// The records as space records of kind INVITATION (no parent) in the personal space.
class SpaceInvitationRecords final : public IInvitationRecords {
 public:
  SpaceInvitationRecords(std::shared_ptr<space::SpaceRecordWriter> writer, std::shared_ptr<space::SpaceRecordReader> reader,
                         std::shared_ptr<SpaceKeyReads> spaces);

  std::optional<InvitationRecordBytes> read(const std::string& accountId, const std::string& personalSpaceId,
                                            const std::string& invitationId) override;
  bool writable(const std::string& accountId, const std::string& personalSpaceId) override;
  void write(const std::string& accountId, const std::string& personalSpaceId, const std::string& invitationId,
             std::int64_t expectedRevision, platform::Bytes plaintext) override;

 private:
  std::shared_ptr<space::SpaceRecordWriter> writer_;
  std::shared_ptr<space::SpaceRecordReader> reader_;
  std::shared_ptr<SpaceKeyReads> spaces_;
};

class InvitationRecordStore {
 public:
  static constexpr const char* ENDED_PREFIX = "invitation-ended.";
  // An ended entry counts while now - stamped is at most this.
  static constexpr std::int64_t ENDED_LIVE_MS = 691'199'999;
  static constexpr int UPDATE_ATTEMPTS = 3;

  using Transform = std::function<InvitationRecord(const InvitationRecord&)>;
  using Ended = platform::OrderedMap<std::string, std::int64_t>;

  InvitationRecordStore(std::shared_ptr<IInvitationRecords> records, std::shared_ptr<lumar::ISecureStorage> storage,
                        std::shared_ptr<encryption::ICryptoBox> crypto, std::function<std::int64_t()> nowMs);

  // Each blocks.
  void write(const std::string& accountId, const std::string& personalSpaceId, const InvitationRecord& record,
             std::int64_t expectedRevision);
  // The record with the ended memory applied, the placeholder when it cannot be read, or none.
  std::optional<InvitationRecord> readRecord(const std::string& accountId, const std::string& personalSpaceId,
                                             const std::string& invitationId);
  // Read, transform, write, at most 3 attempts on "record_changed"; none without a readable record.
  std::optional<InvitationRecord> update(const std::string& accountId, const std::string& personalSpaceId,
                                         const std::string& invitationId, const Transform& transform);
  Ended ended(const std::string& accountId);
  void rememberEnded(const std::string& accountId, const std::vector<std::string>& invitationIds);
  void forget(const std::string& accountId);

  // The record's JSON text as written (exposed for the stand-ins and tests).
  static std::string encode(const InvitationRecord& record);

 private:
  std::optional<InvitationRecord> readStoredRecord(const std::string& accountId, const std::string& personalSpaceId,
                                                   const std::string& invitationId);
  InvitationRecord decode(const std::string& invitationId, std::int64_t revision, const platform::Bytes& plaintext);
  static std::string endedKey(const std::string& accountId);

  std::shared_ptr<IInvitationRecords> records_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::function<std::int64_t()> nowMs_;
  std::mutex mutex_;
};

}  // namespace vorla::family

template <>
struct std::hash<vorla::family::InvitationRecord> {
  std::size_t operator()(const vorla::family::InvitationRecord& record) const noexcept {
    return vorla::family::hashOf(record);
  }
};
