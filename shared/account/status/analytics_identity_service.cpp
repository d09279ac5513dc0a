/*
 * Opens the space key with the device's key id and seed, then uses it as the key of a hash over a
 * label and the space id, and shapes the result as a UUID. The device values serve the opening
 * alone and do not enter the hash.
 */
#include "shared/account/status/analytics_identity_service.hpp"

#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::account {

namespace {
constexpr std::int32_t kIdentifierBytes = 16;
}

std::string AnalyticsIdentityService::analyticsId(const std::string& personalSpaceId,
                                                  const platform::Bytes& firstEpochEnvelope,
                                                  const std::string& deviceKeyId, const platform::Bytes& deviceSeed) {
  const encryption::SpaceKeyEnvelopeContext context(personalSpaceId, 1, deviceKeyId,
                                                    encryption::SpaceKeyRecipientKind::DEVICE);
  platform::Bytes spaceKey = encryption::SpaceKeyEnvelopeCodec(crypto_).open(firstEpochEnvelope, context, deviceSeed);
  // From here the opened key is in memory, so both the normal path and the catch wipe it; a failed
  // open throws before there is a key to wipe.
  try {
    const auto& label = encryption::labels::kAnalyticsIdentity;
    platform::Bytes message(label.begin(), label.end());
    const auto spaceBytes = model::uuidToBytes(personalSpaceId);
    message.insert(message.end(), spaceBytes.begin(), spaceBytes.end());
    auto hash = crypto_->genericHash(message, kIdentifierBytes, &spaceKey);
    // Sets the version and variant bits of a UUID and keeps the other hash bits: 0xAB in byte 6
    // becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
    hash[6] = static_cast<std::uint8_t>((hash[6] & 0x0F) | 0x40);
    hash[8] = static_cast<std::uint8_t>((hash[8] & 0x3F) | 0x80);
    auto text = model::uuidFromBytes(hash);
    crypto_->wipe(spaceKey);
    return text;
  } catch (...) {
    crypto_->wipe(spaceKey);
    throw;
  }
}

}  // namespace vorla::account
