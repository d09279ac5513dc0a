#include "shared/space/device_space_keys.hpp"

#include <utility>

#include "platform/core/errors.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"

namespace vorla::space {

DeviceSpaceKeys::DeviceSpaceKeys(std::shared_ptr<encryption::ICryptoBox> crypto, CurrentAccountQuery currentAccount)
    : crypto_(std::move(crypto)), currentAccount_(std::move(currentAccount)) {}

platform::Bytes DeviceSpaceKeys::open(const std::string& accountId, const family::FamilyDeviceIdentity& device,
                                      const std::string& spaceId, std::int64_t epoch,
                                      const DeviceSpaceEnvelope& envelope) const {
  if (device.accountId != accountId) throw platform::IllegalArgumentError();
  if (!(envelope.spaceId == spaceId && envelope.epoch == epoch && envelope.keyId == device.keyId)) {
    throw platform::IllegalArgumentError();
  }
  if (currentAccount_() != accountId) throw platform::IllegalStateError();
  const platform::Bytes sealed = requireLowerHex(envelope.ciphertext, kMaxEnvelopeCiphertextBytes);
  const encryption::SpaceKeyEnvelopeContext context(spaceId, epoch, device.keyId,
                                                    encryption::SpaceKeyRecipientKind::DEVICE);
  return encryption::SpaceKeyEnvelopeCodec(crypto_).open(sealed, context, device.seed);
}

platform::Bytes DeviceSpaceKeys::fetchAndOpen(ISpaceRecordBackend& backend, const std::string& accountId,
                                              const family::FamilyDeviceIdentity& device, const std::string& spaceId,
                                              std::int64_t epoch) const {
  if (device.accountId != accountId) throw platform::IllegalArgumentError();
  const std::optional<DeviceSpaceEnvelope> envelope = backend.envelope(accountId, spaceId, epoch);
  if (!envelope) throw platform::IllegalArgumentError("Required value was null.");
  return open(accountId, device, spaceId, epoch, *envelope);
}

}  // namespace vorla::space
