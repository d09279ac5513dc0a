/*
 * Draws the secrets of one registration and seals them so that they are wiped even when a step
 * throws. The constructor hands its buffers to the wipe guard and then fills them, so seal, guard
 * and guardMaterial work on secrets that are complete. The check key and share in the commitment
 * are the same ones the guard material carries, which ties the two to one registration.
 */
#include "shared/family/pin/pin_registration_mint.hpp"

#include <utility>

#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

using platform::Bytes;

SecretWipe::~SecretWipe() {
  // A destructor must not throw, so a failing crypto box falls back to the platform wipe and the
  // loop goes on with the next buffer.
  for (Bytes* buffer : buffers_) {
    try {
      crypto_.wipe(*buffer);
    } catch (...) {
      platform::wipe(*buffer);
    }
  }
  for (encryption::PinKeys* keys : keys_) {
    try {
      keys->wipe(crypto_);
    } catch (...) {
      platform::wipe(keys->check);
      platform::wipe(keys->wrap);
    }
  }
}

PinRegistrationMint::PinRegistrationMint(encryption::ICryptoBox& crypto, encryption::PinRecoveryCodec& codec,
                                         std::string_view pin, std::string accountId, bool withDeviceSeed)
    : crypto_(crypto), codec_(codec), accountId_(std::move(accountId)), wipes_(crypto) {
  // The buffers are held while still empty: the guard keeps their addresses, so it sees what is
  // assigned later. If derive throws, the guard is already built and wipes what was drawn.
  wipes_.hold(recoverySeed_);
  wipes_.hold(deviceSeed_);
  wipes_.hold(secrets_.share);
  wipes_.hold(salt_);
  wipes_.hold(secrets_.keys);
  recoverySeed_ = crypto_.randomBytes(32);
  if (withDeviceSeed) deviceSeed_ = crypto_.randomBytes(32);
  secrets_.share = crypto_.randomBytes(32);
  salt_ = crypto_.randomBytes(static_cast<std::int32_t>(encryption::PinRecoveryCodec::SALT_BYTES));
  registrationId_ = model::randomUuid(model::defaultRandomSource());
  recoveryKeyId_ = model::randomUuid(model::defaultRandomSource());
  secrets_.keys = codec_.derive(pin, salt_, accountId_, registrationId_);
}

PinRegistrationMint::Sealed PinRegistrationMint::seal(const Bytes& recoveryPublicKey) {
  const encryption::PinBlobBinding bound = binding();
  Sealed sealed;
  sealed.blob = codec_.sealBlob(bound, salt_, secrets_, recoverySeed_);
  {
    Bytes& opened = wipes_.keep(codec_.openBlob(sealed.blob, bound, secrets_, recoveryPublicKey));
    if (!platform::constantTimeEquals(opened, recoverySeed_)) throw platform::IllegalStateError();
  }
  sealed.commitment = codec_.commitment(accountId_, registrationId_, secrets_.keys.check, secrets_.share);
  return sealed;
}

encryption::PinGuardMaterial PinRegistrationMint::guard() const {
  return encryption::PinGuardMaterial(registrationId_, secrets_.keys.check, secrets_.share);
}

std::string PinRegistrationMint::guardMaterial() {
  encryption::PinGuardMaterial guard = this->guard();
  std::string material;
  try {
    material = codec_.encodeGuardMaterial(guard);
  } catch (...) {
    guard.wipe(crypto_);
    throw;
  }
  guard.wipe(crypto_);
  return material;
}

}  // namespace vorla::family
