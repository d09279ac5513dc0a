#pragma once
// Space key envelopes: one space's content key for one epoch, sealed to one recipient (a
// device, the family runner or the account's recovery key) and bound to the space, epoch,
// recipient key id and recipient kind.
//
// Envelope (129 bytes): "QSK" 0x02 ‖ sealed box of (binding (45) ‖ content key (32)).
// Binding: "QSK" 0x02 ‖ recipient kind (1) ‖ space id (16) ‖ epoch (u64 BE) ‖ recipient key id (16).

#include <boost/describe/enum.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "shared/encryption/crypto_box.hpp"

namespace vorla::encryption {

enum class SpaceKeyRecipientKind { DEVICE = 1, RUNNER = 2, RECOVERY = 3 };
BOOST_DESCRIBE_ENUM(SpaceKeyRecipientKind, DEVICE, RUNNER, RECOVERY)

constexpr std::int32_t wireValue(SpaceKeyRecipientKind kind) { return static_cast<std::int32_t>(kind); }

class SpaceKeyEnvelopeContext {
 public:
  // Ids canonical UUIDs, epoch positive; IllegalArgumentError with the rule's message otherwise.
  SpaceKeyEnvelopeContext(std::string spaceId, std::int64_t epoch, std::string recipientKeyId,
                          SpaceKeyRecipientKind recipientKind);

  const std::string& spaceId() const { return spaceId_; }
  std::int64_t epoch() const { return epoch_; }
  const std::string& recipientKeyId() const { return recipientKeyId_; }
  SpaceKeyRecipientKind recipientKind() const { return recipientKind_; }
  // The 45-byte binding sealed with the key.
  Bytes binding() const;

  bool operator==(const SpaceKeyEnvelopeContext&) const = default;
  std::string toText() const;

 private:
  std::string spaceId_;
  std::int64_t epoch_;
  std::string recipientKeyId_;
  SpaceKeyRecipientKind recipientKind_;
};

class SpaceKeyEnvelopeCodec {
 public:
  static constexpr std::size_t ENVELOPE_BYTES = 129;
  static constexpr std::size_t BINDING_BYTES = 45;

  explicit SpaceKeyEnvelopeCodec(std::shared_ptr<ICryptoBox> crypto) : crypto_(std::move(crypto)) {}

  Bytes seal(const SpaceKeyEnvelopeContext& context, const Bytes& contentKey, const Bytes& recipientPublicKey);
  // The 32-byte content key, owned (and wiped) by the caller.
  Bytes open(const Bytes& envelope, const SpaceKeyEnvelopeContext& expectedContext, const Bytes& recipientSeed);

 private:
  std::shared_ptr<ICryptoBox> crypto_;
};

}  // namespace vorla::encryption
