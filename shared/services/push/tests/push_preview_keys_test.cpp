// The push-preview key a device publishes and the reader that opens previews sealed to it.
#include "shared/services/push/push_preview_keys.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"

namespace vorla::services::push_preview_keys_test {
namespace {

using platform::Bytes;

constexpr const char* kAccount = "a1111111-1111-4111-8111-111111111111";
constexpr const char* kKeyId = "d1111111-1111-4111-8111-111111111111";
constexpr const char* kOtherKeyId = "d2222222-2222-4222-8222-222222222222";
constexpr const char* kSpace = "b1111111-1111-4111-8111-111111111111";
constexpr const char* kObject = "e1111111-1111-4111-8111-111111111111";

// Lends an identity for kAccount alone and throws for any other account; the test of a failing
// device access relies on that throw.
class OneDevice final : public family::IFamilyDeviceAccess {
 public:
  void withDeviceErased(const std::string& accountId, const Block& block) override {
    if (accountId != kAccount) throw std::runtime_error("no identity");
    // keyId is read on each call, so a test that changes it makes the next publish act for another
    // device while the 32 secret bytes stay the same.
    family::FamilyDeviceIdentity identity{kAccount, kSpace, keyId, Bytes(32, 0x42)};
    family::lendIdentity(identity, block);
  }
  // The leaving, fresh and served-read variants all take the path above, so the same account check
  // applies to them; the Read argument is ignored.
  void withDeviceLeavingErased(const std::string& a, const Block& b) override { withDeviceErased(a, b); }
  void withFreshDeviceErased(const std::string& a, const Block& b) override { withDeviceErased(a, b); }
  void withServedReadErased(const std::string& a, const Read&, const Block& b) override { withDeviceErased(a, b); }

  std::string keyId = kKeyId;
};

// Keeps the secret in its encoded form, so every successful read also goes through encode and
// decode.
class KeptSecret final : public IPushPreviewSecrets {
 public:
  void forget() override { kept.reset(); }
  std::optional<PushPreviewSecret> read() override {
    // Counted before the check for a kept secret, so a read that finds nothing counts too.
    ++reads;
    if (!kept) return std::nullopt;
    return PushPreviewSecret::decode(kept->view());
  }
  void store(const PushPreviewSecret& secret) override {
    ++stores;
    kept.emplace(secret.encode());
  }

  std::optional<platform::SecretBytes> kept;
  int reads = 0;
  int stores = 0;
};

class PushPreviewKeysTest : public ::testing::Test {
 protected:
  // Seals the preview the tests expect back, bound to kSpace, kObject, 7 and 1. A call to open
  // must repeat these values to succeed.
  std::string sealedFor(const std::string& publicKeyHex, const std::string& deviceKeyId) {
    const encryption::PushPreviewBinding binding(kSpace, kObject, 7, 1, deviceKeyId);
    return platform::toBase64(encryption::PushPreviewCodec(crypto).seal(
        binding, encryption::PushPreview{"Milk", "Buy oat milk"}, platform::fromHex(publicKeyHex)));
  }

  std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::shared_ptr<OneDevice> devices = std::make_shared<OneDevice>();
  std::shared_ptr<KeptSecret> secrets = std::make_shared<KeptSecret>();
  // The keys and the reader share one secret store, so what publish stores is what open reads.
  // Both are built from the members above and must stay declared after them.
  PushPreviewKeys keys{devices, crypto, secrets};
  PushPreviewReader reader{secrets, crypto};
};

TEST_F(PushPreviewKeysTest, PublishingTwiceGivesTheSameKeyAndAFailingDeviceAccessNone) {
  const std::optional<std::string> first = keys.publish(kAccount);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 64u);
  // Decoding the hex and encoding it again must give the same text, which pins the spelling of the
  // published key.
  EXPECT_EQ(*first, platform::toHex(platform::fromHex(*first)));
  EXPECT_EQ(keys.publish(kAccount), first);
  // The second publish stores again although the key is the same.
  EXPECT_EQ(secrets->stores, 2);
  EXPECT_EQ(secrets->read()->deviceKeyId(), kKeyId);

  // Emptied first, so that an empty store after the failed publish shows that nothing was written.
  secrets->kept.reset();
  EXPECT_EQ(keys.publish("a9999999-9999-4999-8999-999999999999"), std::nullopt);
  EXPECT_EQ(secrets->stores, 2);
  EXPECT_FALSE(secrets->kept);
}

TEST_F(PushPreviewKeysTest, TheReaderOpensOnlyPreviewsSealedToThisDevicesKey) {
  const std::string key = keys.publish(kAccount).value();
  const std::string sealed = sealedFor(key, kKeyId);

  EXPECT_EQ(reader.open(kSpace, kObject, 7, 1, "not base64!"), std::nullopt);
  // Neither publishing nor text that is not base64 reads the secret.
  EXPECT_EQ(secrets->reads, 0);
  EXPECT_EQ(reader.open(kSpace, kObject, 7, 1, sealed), (encryption::PushPreview{"Milk", "Buy oat milk"}));
  // Another binding, another device's key, a kind beyond a byte: none.
  EXPECT_EQ(reader.open(kSpace, kObject, 8, 1, sealed), std::nullopt);
  EXPECT_EQ(reader.open(kSpace, kObject, 256, 1, sealed), std::nullopt);
  // The id differs from kSpace only in its capital B, and that is enough for none.
  EXPECT_EQ(reader.open("B1111111-1111-4111-8111-111111111111", kObject, 7, 1, sealed), std::nullopt);
  // The device secret stays the same here, so the new key comes from the changed key id alone.
  // Publishing it replaces the kept secret, and the earlier preview no longer opens.
  devices->keyId = kOtherKeyId;
  const std::string otherKey = keys.publish(kAccount).value();
  EXPECT_NE(otherKey, key);
  EXPECT_EQ(reader.open(kSpace, kObject, 7, 1, sealed), std::nullopt);
  EXPECT_TRUE(reader.open(kSpace, kObject, 7, 1, sealedFor(otherKey, kOtherKeyId)));

  // After forgetting, even a preview sealed to the latest key gives none.
  keys.forget();
  EXPECT_EQ(reader.open(kSpace, kObject, 7, 1, sealedFor(otherKey, kOtherKeyId)), std::nullopt);
}

}  // namespace
}  // namespace vorla::services::push_preview_keys_test
