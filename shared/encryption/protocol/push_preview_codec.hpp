#pragma once
// The sealed preview a push notification carries: title and body sealed to one device's push
// key and bound to the notification it travels with (space, object, record kind, code and the
// device key id are repeated inside the sealed bytes and compared on opening).
//
// Sealed preview: "QPV" 0x01, then an anonymous sealed box of
//   binding (54) ‖ u16 title length ‖ title ‖ u16 body length ‖ body.
// Binding: "QPV" 0x01 ‖ space id (16) ‖ object id (16) ‖ record kind (1) ‖ code (1) ‖ device key id (16).
// The notification extension reads the same format; keep both in step.

#include <cstdint>
#include <memory>
#include <string>

#include "shared/encryption/crypto_box.hpp"

namespace vorla::encryption {

class PushPreviewBinding {
 public:
  // Ids must be canonical, non-nil UUIDs ("IDs must be canonical non-nil UUIDs"); kind and
  // code single bytes ("kind and code are single bytes"). Both are IllegalArgumentError.
  PushPreviewBinding(std::string spaceId, std::string objectId, std::int32_t recordKind, std::int32_t code,
                     std::string deviceKeyId);

  const std::string& spaceId() const { return spaceId_; }
  const std::string& objectId() const { return objectId_; }
  std::int32_t recordKind() const { return recordKind_; }
  std::int32_t code() const { return code_; }
  const std::string& deviceKeyId() const { return deviceKeyId_; }

  // The 54 binding bytes.
  Bytes bytes() const;

  bool operator==(const PushPreviewBinding&) const = default;
  std::string toText() const;

 private:
  std::string spaceId_;
  std::string objectId_;
  std::int32_t recordKind_;
  std::int32_t code_;
  std::string deviceKeyId_;
};

struct PushPreview {
  using IsSecret = void;
  std::string title;
  std::string body;
  bool operator==(const PushPreview&) const = default;
};

class PushPreviewCodec {
 public:
  static constexpr std::size_t MAX_TITLE_BYTES = 128;
  static constexpr std::size_t MAX_BODY_BYTES = 1024;
  static constexpr std::size_t MAX_SEALED_BYTES = 1262;
  static constexpr std::size_t BINDING_BYTES = 54;

  explicit PushPreviewCodec(std::shared_ptr<ICryptoBox> crypto) : crypto_(std::move(crypto)) {}

  // Seals to the device's 32-byte X25519 push public key.
  Bytes seal(const PushPreviewBinding& binding, const PushPreview& preview, const Bytes& publicKey);
  // Opens with the device's 32-byte push seed; the preview must carry `expected`.
  PushPreview open(const Bytes& sealed, const PushPreviewBinding& expected, const Bytes& pushSeed);

 private:
  std::shared_ptr<ICryptoBox> crypto_;
};

}  // namespace vorla::encryption
