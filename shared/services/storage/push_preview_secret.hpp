#pragma once
// The push-preview secret: the device key a device is registered under and the 32-byte seed
// from which the notification extension derives the key pair that opens sealed previews. Its
// 49-byte stored form is shared with the extension: version 1, the key id's 16 bytes in text
// order, the seed.

#include <memory>
#include <optional>
#include <string>

#include "platform/bytes/bytes.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace vorla::services {

class PushPreviewSecret {
 public:
  using IsSecret = void;
  static constexpr std::size_t kSeedBytes = 32;
  static constexpr std::size_t kEncodedBytes = 49;
  static constexpr std::uint8_t kFormatVersion = 1;

  // IllegalArgumentError "invalid push seed length" unless `seed` is 32 bytes. The key id is
  // not checked here; encoding checks it.
  PushPreviewSecret(std::string deviceKeyId, platform::SecretBytes seed);

  const std::string& deviceKeyId() const { return deviceKeyId_; }
  const platform::SecretBytes& seed() const { return seed_; }

  // The stored form; IllegalArgumentError "value is not a 128-bit hexadecimal identifier" when
  // the key id is no identifier.
  platform::SecretBytes encode() const;
  // A secret only from exactly 49 bytes starting with version 1 (the key id in canonical
  // lower-case text); none otherwise. Never fails.
  static std::optional<PushPreviewSecret> decode(platform::ByteView bytes);

  // Two secrets are equal only when they are the same object.
  bool operator==(const PushPreviewSecret& other) const { return this == &other; }
  std::string toText() const { return "PushPreviewSecret(REDACTED)"; }

 private:
  std::string deviceKeyId_;
  platform::SecretBytes seed_;
};

// Where the push-preview secret is kept. Blocking; never on the main thread.
class IPushPreviewSecrets {
 public:
  virtual ~IPushPreviewSecrets() = default;
  // Removes the kept secret; nothing kept is no failure.
  virtual void forget() = 0;
  // The kept secret; none when nothing is kept or the kept bytes are no stored form.
  virtual std::optional<PushPreviewSecret> read() = 0;
  // Keeps `secret`, replacing any earlier one.
  virtual void store(const PushPreviewSecret& secret) = 0;
};

// The stored form under "push-preview.v1" of a secure storage, out of the extension's reach.
class SecureStoragePushPreviewSecrets : public IPushPreviewSecrets {
 public:
  static constexpr const char* kKey = "push-preview.v1";

  explicit SecureStoragePushPreviewSecrets(std::shared_ptr<lumar::ISecureStorage> storage)
      : storage_(std::move(storage)) {}

  void forget() override;
  std::optional<PushPreviewSecret> read() override;
  void store(const PushPreviewSecret& secret) override;

 private:
  std::shared_ptr<lumar::ISecureStorage> storage_;
};

}  // namespace vorla::services
