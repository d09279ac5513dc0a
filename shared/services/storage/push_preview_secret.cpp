/*
 * Packs the push-preview secret into its stored form and back, and keeps that form as one item of
 * a secure storage. Storing encodes first, so a bad key id fails before the storage is called;
 * reading turns bytes of the wrong shape into none.
 */
#include "shared/services/storage/push_preview_secret.hpp"

#include "platform/core/errors.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::services {

PushPreviewSecret::PushPreviewSecret(std::string deviceKeyId, platform::SecretBytes seed)
    : deviceKeyId_(std::move(deviceKeyId)), seed_(std::move(seed)) {
  if (seed_.size() != kSeedBytes) throw platform::IllegalArgumentError("invalid push seed length");
}

platform::SecretBytes PushPreviewSecret::encode() const {
  const platform::Bytes id = model::uuidToBytes(deviceKeyId_);
  platform::SecretBytes out(kEncodedBytes);
  out.data()[0] = kFormatVersion;
  std::copy(id.begin(), id.end(), out.data() + 1);
  // One version byte and 16 id bytes put the seed at offset 17; 17 + 32 = 49.
  std::copy(seed_.data(), seed_.data() + kSeedBytes, out.data() + 1 + id.size());
  return out;
}

std::optional<PushPreviewSecret> PushPreviewSecret::decode(platform::ByteView bytes) {
  // Size is compared first, so an empty view is never indexed.
  if (bytes.size() != kEncodedBytes || bytes[0] != kFormatVersion) return std::nullopt;
  // 49 - 17 leaves 32 seed bytes, so the constructor's length check holds.
  return PushPreviewSecret(model::uuidFromBytes(bytes.subspan(1, 16)), platform::SecretBytes::copyOf(bytes.subspan(17)));
}

void SecureStoragePushPreviewSecrets::forget() { storage_->deleteItem(kKey); }

std::optional<PushPreviewSecret> SecureStoragePushPreviewSecrets::read() {
  auto stored = storage_->retrieve(kKey);
  if (!stored) return std::nullopt;
  // The storage hands its bytes over; they are wiped here whatever the decoding gives.
  platform::SecretBytes bytes(std::move(*stored));
  return PushPreviewSecret::decode(bytes.view());
}

void SecureStoragePushPreviewSecrets::store(const PushPreviewSecret& secret) {
  // The storage interface takes plain bytes; that copy is wiped on every way out.
  platform::Bytes plain;
  struct Wipe {
    platform::Bytes& bytes;
    ~Wipe() { platform::wipe(bytes); }
  } wipe{plain};
  {
    // The block ends this encoded copy's life before the storage call.
    const platform::SecretBytes encoded = secret.encode();
    plain.assign(encoded.view().begin(), encoded.view().end());
  }
  storage_->store(kKey, plain);
}

}  // namespace vorla::services
