#pragma once
// This device's push-preview key: derived from the device's identity, its seed kept as the
// push-preview secret the notification extension reads, its public half published with the
// push-token record; and the reader that opens a sealed preview inside the application with
// the kept secret. Neither reports failures: a key that cannot be made or a preview that
// cannot be opened is none. Only cancellation passes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/push_preview_codec.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/services/storage/push_preview_secret.hpp"

namespace vorla::services {

class IPushPreviewKeys {
 public:
  virtual ~IPushPreviewKeys() = default;
  // Blocks. Derives and stores the key again; the public key as 64 lower-case hex digits.
  virtual std::optional<std::string> publish(const std::string& accountId) = 0;
  // Blocks. Removes the stored secret.
  virtual void forget() = 0;
};

class PushPreviewKeys final : public IPushPreviewKeys {
 public:
  PushPreviewKeys(std::shared_ptr<family::IFamilyDeviceAccess> devices, std::shared_ptr<encryption::ICryptoBox> crypto,
                  std::shared_ptr<IPushPreviewSecrets> secrets);

  // The derived secret key is wiped as soon as the pair is made, the push seed on every way out.
  std::optional<std::string> publish(const std::string& accountId) override;
  void forget() override { secrets_->forget(); }

  const std::shared_ptr<IPushPreviewSecrets>& secrets() const { return secrets_; }

 private:
  std::shared_ptr<family::IFamilyDeviceAccess> devices_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<IPushPreviewSecrets> secrets_;
};

class PushPreviewReader {
 public:
  PushPreviewReader(std::shared_ptr<IPushPreviewSecrets> secrets, std::shared_ptr<encryption::ICryptoBox> crypto);

  // Blocks. `sealed` must be strict standard base64 before the secret is read; the seed read
  // is wiped before this returns.
  std::optional<encryption::PushPreview> open(const std::string& spaceId, const std::string& objectId,
                                              std::int32_t recordKind, std::int32_t code, const std::string& sealed);

 private:
  std::shared_ptr<IPushPreviewSecrets> secrets_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
};

}  // namespace vorla::services
