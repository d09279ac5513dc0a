#pragma once
// The byte codec of the signed recipient lists ("QRL" 0x01 version bodies, the "QIA1"
// invitation authorization and the "QIX1" acceptance), the bytes a version signature covers,
// the version hash that names and chains versions, and agent credential commitments.
//
// Decoding is strict: every accepted byte string is exactly the encoding of what it decodes
// to (decoding ends by re-encoding and comparing), and each rule fires at the point where its
// field has been read, so the first fault in reading order is the one reported. Every fault
// is a RecipientListException.
//
// Body: magic (4) | kind (1) | list id (16) | incarnation (4) | seq (8) | previous hash (32) |
// change code (1) | signer kind (1) | signer key id (16) | state section | evidence section,
// a section being a 32-bit length and that many bytes. Integers are unsigned big-endian.

#include <cstdint>
#include <memory>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/list_state.hpp"

namespace vorla::encryption {

class RecipientListCodec {
 public:
  static constexpr std::size_t MAX_DEVICES = 64;
  static constexpr std::size_t MAX_MEMBERS = 512;
  static constexpr std::size_t MAX_LINKS = 16;
  // Recent family-list entries that verification keeps; the codec itself does not use it.
  static constexpr std::size_t INVITATION_WINDOW = 256;
  static constexpr std::size_t AUTHORIZATION_BYTES = 208;
  static constexpr std::size_t ACCEPTANCE_BYTES = 160;

  explicit RecipientListCodec(std::shared_ptr<ICryptoBox> crypto) : crypto_(std::move(crypto)) {}

  Body decode(platform::ByteView bytes) const;
  // The canonical bytes of `body`; fails with the decoder's fault, or NON_CANONICAL when the
  // bytes do not decode back to an equal body.
  platform::Bytes encode(const Body& body) const;
  // The bytes of `body` as written, unchecked.
  static platform::Bytes encodeRaw(const Body& body);

  // The version-signature label followed by the body bytes.
  static platform::Bytes versionMessage(platform::ByteView body);
  // Throws the crypto box's IllegalArgumentError for a secret key that is not 64 bytes.
  SignedVersion signVersion(const platform::Bytes& secretKey, platform::ByteView body) const;
  // Detached Ed25519 check of `message` exactly as given; false for a malformed key or
  // signature. Never throws.
  bool verify(const ListBytes& publicKey, platform::ByteView message, const ListBytes& signature) const noexcept;
  bool validSigningKey(const ListBytes& key) const noexcept;

  // SHA-256 of the version-hash label, the body and the signature.
  ListBytes hash(const SignedVersion& version) const;
  Head head(const Body& body, const SignedVersion& version) const;
  // Decodes the body (its faults propagate) and returns its chaining fields with the hash.
  Link link(const SignedVersion& version) const;

  // SHA-256 of the agent-credential label, account id, link id and credential.
  ListBytes credentialCommitment(const ListBytes& accountId, const ListBytes& linkId,
                                 platform::ByteView credential) const;

  static ListBytes authorizationBytes(const Authorization& value);
  static ListBytes acceptanceBytes(const Acceptance& value);
  // The forms alone, with nothing after them (TRAILING_BYTES); signatures are not checked.
  Authorization decodeAuthorization(platform::ByteView bytes) const;
  Acceptance decodeAcceptance(platform::ByteView bytes) const;

 private:
  std::shared_ptr<ICryptoBox> crypto_;
};

// Whether the 32 bytes, top bit of the last byte cleared, are one of the seven small-order
// Curve25519 encodings that X25519 refuses.
bool isSmallOrderX25519(platform::ByteView key) noexcept;

}  // namespace vorla::encryption
