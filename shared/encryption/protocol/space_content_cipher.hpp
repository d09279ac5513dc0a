#pragma once
// Space content records: what the backend stores for every space record. A plain 70-byte
// header binds the record to its space, object, kind, parent, key epoch and revision; the
// body is XChaCha20-Poly1305 under the space's content key with the header as associated
// data, so a record cannot be moved to another place or revision unnoticed.
//
// Header: "QSC" 0x02 ‖ kind (1) ‖ space id (16) ‖ object id (16) ‖ parent flag (1) ‖
//         parent id or zeros (16) ‖ epoch (u64 BE) ‖ revision (u64 BE).
// Record: header ‖ nonce (24) ‖ ciphertext with its 16-byte tag.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/space_record_kind.hpp"

namespace vorla::encryption {

class SpaceRecordContext {
 public:
  // Ids canonical UUIDs (the nil id allowed), epoch and revision positive; IllegalArgumentError
  // with the failing rule's message otherwise.
  SpaceRecordContext(std::string spaceId, std::string objectId, SpaceRecordKind kind, std::int64_t epoch,
                     std::int64_t revision, std::optional<std::string> parentId);

  const std::string& spaceId() const { return spaceId_; }
  const std::string& objectId() const { return objectId_; }
  SpaceRecordKind kind() const { return kind_; }
  std::int64_t epoch() const { return epoch_; }
  std::int64_t revision() const { return revision_; }
  const std::optional<std::string>& parentId() const { return parentId_; }

  bool operator==(const SpaceRecordContext&) const = default;
  std::string toText() const;

 private:
  std::string spaceId_;
  std::string objectId_;
  SpaceRecordKind kind_;
  std::int64_t epoch_;
  std::int64_t revision_;
  std::optional<std::string> parentId_;
};

class SpaceContentCipher {
 public:
  static constexpr std::size_t HEADER_BYTES = 70;
  static constexpr std::size_t OVERHEAD_BYTES = 110;
  static constexpr std::size_t MAX_PLAINTEXT_BYTES = 4'194'304;
  static constexpr std::size_t MAX_RECORD_BYTES = MAX_PLAINTEXT_BYTES + OVERHEAD_BYTES;

  explicit SpaceContentCipher(std::shared_ptr<ICryptoBox> crypto) : crypto_(std::move(crypto)) {}

  Bytes header(const SpaceRecordContext& context) const;
  Bytes encrypt(const SpaceRecordContext& context, const Bytes& key, const Bytes& plaintext);
  // The plaintext of a record written for exactly `expected`.
  Bytes decrypt(const SpaceRecordContext& expected, const Bytes& key, const Bytes& record);

 private:
  std::shared_ptr<ICryptoBox> crypto_;
};

}  // namespace vorla::encryption
