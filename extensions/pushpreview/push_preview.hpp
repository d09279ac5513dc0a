#pragma once
// Opening the sealed preview a push carries, on the notification service's side: the device's
// push secret from the keychain group it shares with the application, the binding rebuilt from
// the push's payload, and the strict opening of the sealed box. Every failed check gives no
// preview: nothing throws, logs or says why; the caller then keeps the push's own text.
//
// Sealed preview: "QPV" 0x01, then a sealed box of
//   binding (54) ‖ u16 title length ‖ title ‖ u16 body length ‖ body   (nothing after it).
// Binding: "QPV" 0x01 ‖ space id (16) ‖ object id (16) ‖ record kind (1) ‖ code (1) ‖ device key id (16).
// The application seals the same format; keep both in step.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bundle/bundle_info.hpp"
#include "platform/bytes/bytes.hpp"
#include "platform/json/json.hpp"
#include "platform/keychain/keychain_backend.hpp"

namespace vorla::ext {

using Uuid = std::array<std::uint8_t, 16>;
// A push's payload keys and values, as the push brought them.
using UserInfo = platform::OrderedJson;

// The text value under `key`; none when absent or of another kind.
std::optional<std::string> userInfoString(const UserInfo& userInfo, std::string_view key);
// Exactly 36 characters, 8-4-4-4-12 lower-case hexadecimal groups, not the all-zero id.
std::optional<Uuid> canonicalUUID(std::string_view text);
// An optional single "+" or "-", then one or more ASCII digits, 0 to 255; "-" only for zero.
std::optional<std::uint8_t> decimalByte(std::string_view text);

struct PushPreview {
  std::string title;  // may be empty
  std::string body;   // never empty
  bool operator==(const PushPreview&) const = default;
};

class PushPreviewBinding {
 public:
  static constexpr std::size_t encodedBytes = 54;

  PushPreviewBinding(Uuid spaceId, Uuid objectId, std::uint8_t recordKind, std::uint8_t code, Uuid deviceKeyId)
      : spaceId_(spaceId), objectId_(objectId), recordKind_(recordKind), code_(code), deviceKeyId_(deviceKeyId) {}
  // From the payload: "v" exactly "1", canonical "space_id" and "object_id", decimal-byte
  // "record_kind" and "code"; none at the first that fails.
  static std::optional<PushPreviewBinding> fromUserInfo(const UserInfo& userInfo, const Uuid& deviceKeyId);

  std::array<std::uint8_t, encodedBytes> encoded() const;
  bool operator==(const PushPreviewBinding&) const = default;

 private:
  Uuid spaceId_;
  Uuid objectId_;
  std::uint8_t recordKind_;
  std::uint8_t code_;
  Uuid deviceKeyId_;
};

class PushPreviewCodec {
 public:
  static constexpr std::size_t maxTitleBytes = 128;
  static constexpr std::size_t maxBodyBytes = 1024;
  static constexpr std::size_t maxSealedBytes = 1262;
  static constexpr std::size_t minSealedBytes = 52;  // magic + sealed-box overhead

  PushPreviewCodec() = delete;
  // Lengths and magic are checked before libsodium is touched; the seed copy, the secret key
  // and the plaintext are wiped on every path.
  static std::optional<PushPreview> open(platform::ByteView sealed, const PushPreviewBinding& expected,
                                         platform::ByteView pushSeed);
};

class PushPreviewSecret {
 public:
  static constexpr const char* service = "ai.vorlaapp.vorla.push-preview";
  static constexpr const char* account = "push-preview.v1";
  static constexpr std::size_t storedBytes = 49;

  // From the stored 49 bytes: version 1, device key id, seed; else none.
  static std::optional<PushPreviewSecret> fromStored(platform::ByteView stored);
  // The bundle's "VorlaSharedKeychainGroup" when it is a non-empty text without "$".
  static std::optional<std::string> accessGroup(const platform::BundleInfo& bundle);
  // The item of the shared group; none without a group (the keychain is not asked), on any
  // keychain status but success, or when the stored bytes do not decode.
  static std::optional<PushPreviewSecret> read(const platform::BundleInfo& bundle, platform::KeychainBackend& keychain);

  PushPreviewSecret(const PushPreviewSecret&) = default;
  PushPreviewSecret& operator=(const PushPreviewSecret&) = default;
  ~PushPreviewSecret();

  // The payload's "sealed" (strict standard base64) opened against the payload's binding.
  std::optional<PushPreview> open(const UserInfo& userInfo) const;

  const Uuid& deviceKeyId() const { return deviceKeyId_; }

 private:
  PushPreviewSecret() = default;
  Uuid deviceKeyId_{};
  std::array<std::uint8_t, 32> seed_{};
};

}  // namespace vorla::ext
