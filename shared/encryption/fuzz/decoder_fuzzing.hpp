#pragma once
// The decoders of the sealed formats driven by arbitrary bytes, shared by the libFuzzer
// targets (one per decoder, fuzz/*_fuzz.cpp) and by a deterministic run in the unit tests.
//
// Each target feeds the bytes either to the decoder as they are (framing, lengths, magic) or,
// sealed properly under fixed test keys, to what the decoder reads after authentication (the
// inner bindings and texts), so both halves get exercised. A decoder may only refuse input
// with its format's own failures; anything else (another exception type, a crash, a sanitizer
// report) is a fault.

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/bytes/bytes.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/content_cipher.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/pin_recovery_codec.hpp"
#include "shared/encryption/protocol/push_preview_codec.hpp"
#include "shared/encryption/protocol/recovery_identity.hpp"
#include "shared/encryption/protocol/recovery_password_backup.hpp"
#include "shared/encryption/protocol/runner_frame.hpp"
#include "shared/encryption/protocol/runner_session_box.hpp"
#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"

namespace vorla::encryption::fuzzing {

using platform::Bytes;
using platform::ByteView;

// The real box, except that password keys come from a fast hash: fuzzing must not spend
// 64 MiB and three Argon2 passes per input.
class FastPasswordBox : public ICryptoBox {
 public:
  void initialize() override { inner_.initialize(); }
  Bytes randomBytes(std::int32_t count) override { return inner_.randomBytes(count); }
  Bytes secretboxSeal(const Bytes& k, const Bytes& n, const Bytes& p) override { return inner_.secretboxSeal(k, n, p); }
  Bytes secretboxOpen(const Bytes& k, const Bytes& n, const Bytes& c) override { return inner_.secretboxOpen(k, n, c); }
  Bytes aeadSeal(const Bytes& k, const Bytes& n, const Bytes& p, const Bytes& ad) override {
    return inner_.aeadSeal(k, n, p, ad);
  }
  Bytes aeadOpen(const Bytes& k, const Bytes& n, const Bytes& c, const Bytes& ad) override {
    return inner_.aeadOpen(k, n, c, ad);
  }
  CryptoKeyPair seedKeypair(const Bytes& seed) override { return inner_.seedKeypair(seed); }
  Bytes boxSeal(const Bytes& p, const Bytes& n, const Bytes& pk, const Bytes& sk) override {
    return inner_.boxSeal(p, n, pk, sk);
  }
  Bytes boxOpen(const Bytes& c, const Bytes& n, const Bytes& pk, const Bytes& sk) override {
    return inner_.boxOpen(c, n, pk, sk);
  }
  Bytes seal(const Bytes& pk, const Bytes& m) override { return inner_.seal(pk, m); }
  Bytes sealOpen(const Bytes& c, const Bytes& pk, const Bytes& sk) override { return inner_.sealOpen(c, pk, sk); }
  Bytes genericHash(const Bytes& m, std::int32_t n, const Bytes* key) override { return inner_.genericHash(m, n, key); }
  Bytes sha256(const Bytes& m) override { return inner_.sha256(m); }
  SigningKeyPair signSeedKeypair(const Bytes& seed) override { return inner_.signSeedKeypair(seed); }
  Bytes signDetached(const Bytes& m, const Bytes& sk) override { return inner_.signDetached(m, sk); }
  bool signVerifyDetached(const Bytes& s, const Bytes& m, const Bytes& pk) override {
    return inner_.signVerifyDetached(s, m, pk);
  }
  bool isValidSigningKey(const Bytes& pk) override { return inner_.isValidSigningKey(pk); }
  Bytes recoveryPasswordKey(const std::string& password, const Bytes& salt) override {
    return fastKey(password, salt);
  }
  Bytes pinStretchKey(const std::string& pin, const Bytes& salt) override { return fastKey(pin, salt); }
  void wipe(Bytes& buffer) override { inner_.wipe(buffer); }

 private:
  Bytes fastKey(const std::string& text, const Bytes& salt) {
    if (salt.size() != 16) throw platform::IllegalArgumentError();
    Bytes input(text.begin(), text.end());
    return inner_.genericHash(input, 32, &salt);
  }
  LibsodiumCryptoBox inner_;
};

enum class Target {
  ContentUnpack,          // packed local values, as stored
  ContentLegacyPayload,   // standard base64 text
  ContentLegacyName,      // "enc:" + URL-safe base64 text
  PushPreviewSealed,      // the sealed preview as it travels
  PushPreviewPlaintext,   // what is inside a properly sealed preview
  PinBlob,                // a PIN recovery blob
  PinGuardMaterial,       // the stored guard material JSON
  SpaceRecord,            // a space content record
  SpaceKeyEnvelope,       // a sealed envelope as stored
  SpaceKeyPlaintext,      // what is inside a properly sealed envelope
  RecoveryProof,          // a recovery proof envelope
  RecoveryProofPlaintext, // what is inside a properly sealed proof
  RecoveryBackup,         // a recovery password backup, the password taken from the input's tail
  RunnerFrame,            // a runner frame
  RunnerFramePlaintext,   // what is inside a properly boxed frame behind the right clear binding
  SignedRecord,           // a signed inner space record, checked against a fixed signer's key
};

inline constexpr Target kAllTargets[] = {
    Target::ContentUnpack,    Target::ContentLegacyPayload, Target::ContentLegacyName,
    Target::PushPreviewSealed, Target::PushPreviewPlaintext, Target::PinBlob,
    Target::PinGuardMaterial, Target::SpaceRecord,          Target::SpaceKeyEnvelope,
    Target::SpaceKeyPlaintext, Target::RecoveryProof,        Target::RecoveryProofPlaintext,
    Target::RecoveryBackup,   Target::RunnerFrame,          Target::RunnerFramePlaintext,
    Target::SignedRecord,
};

// The name of the target's libFuzzer source, fuzz/<name>.cpp, and of its seed folder.
inline const char* targetName(Target target) {
  switch (target) {
    case Target::ContentUnpack: return "content_unpack_fuzz";
    case Target::ContentLegacyPayload: return "content_legacy_payload_fuzz";
    case Target::ContentLegacyName: return "content_legacy_name_fuzz";
    case Target::PushPreviewSealed: return "push_preview_sealed_fuzz";
    case Target::PushPreviewPlaintext: return "push_preview_plaintext_fuzz";
    case Target::PinBlob: return "pin_blob_fuzz";
    case Target::PinGuardMaterial: return "pin_guard_material_fuzz";
    case Target::SpaceRecord: return "space_record_fuzz";
    case Target::SpaceKeyEnvelope: return "space_key_envelope_fuzz";
    case Target::SpaceKeyPlaintext: return "space_key_plaintext_fuzz";
    case Target::RecoveryProof: return "recovery_proof_fuzz";
    case Target::RecoveryProofPlaintext: return "recovery_proof_plaintext_fuzz";
    case Target::RecoveryBackup: return "recovery_backup_fuzz";
    case Target::RunnerFrame: return "runner_frame_fuzz";
    case Target::RunnerFramePlaintext: return "runner_frame_plaintext_fuzz";
    case Target::SignedRecord: return "signed_record_fuzz";
  }
  return "unknown";
}

// A refusal that is not one of the format's own failures.
class UnexpectedFailure : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

namespace detail {

inline constexpr const char* kSpace = "11111111-1111-4111-8111-111111111111";
inline constexpr const char* kObject = "22222222-2222-4222-8222-222222222222";
inline constexpr const char* kKey = "33333333-3333-4333-8333-333333333333";
inline constexpr const char* kRequest = "44444444-4444-4444-8444-444444444444";
inline constexpr const char* kParent = "55555555-5555-4555-8555-555555555555";

class FixedVault : public IVaultKeyService {
 public:
  Bytes contentKey() override { return Bytes(32, 0x42); }
  ProvisionResult ensureProvisioned() override { return ProvisionResult::AlreadyProvisioned; }
};

struct Fixture {
  std::shared_ptr<FastPasswordBox> crypto = std::make_shared<FastPasswordBox>();
  Bytes seed = Bytes(32, 0x17);
  Bytes publicKey;
  Bytes peerSeed = Bytes(32, 0x18);
  Bytes peerPublicKey;
  // The signer of signed records: a device of a fixed account at a fixed list head.
  SigningKeyPair recordKey;
  RecordSigner recordSigner{RecordAuthor::DEVICE, ListBytes(Bytes(16, 0xd1)), ListBytes(Bytes(16, 0xa1)),
                            Head{1, 2, ListBytes(Bytes(32, 0x77))}};
  Fixture() {
    crypto->initialize();
    publicKey = crypto->seedKeypair(seed).publicKey;
    peerPublicKey = crypto->seedKeypair(peerSeed).publicKey;
    recordKey = crypto->signSeedKeypair(Bytes(32, 0x19));
  }
  // The content header signed records of the fixture are bound to.
  Bytes recordHeader() const {
    return SpaceContentCipher(crypto).header(
        SpaceRecordContext(kSpace, kObject, SpaceRecordKind::MESSAGE_EVENT, 2, 3, std::string(kParent)));
  }
};

inline Fixture& fixture() {
  static Fixture f;
  return f;
}

inline Bytes prefixed(std::initializer_list<std::uint8_t> prefix, const Bytes& rest) {
  Bytes out(prefix);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

inline void run(Target target, const Bytes& in) {
  Fixture& f = fixture();
  auto crypto = f.crypto;
  const std::string text = platform::stringOf(in);
  switch (target) {
    case Target::ContentUnpack:
      ContentCipher(std::make_shared<FixedVault>(), crypto).decrypt(in);
      return;
    case Target::ContentLegacyPayload:
      ContentCipher(std::make_shared<FixedVault>(), crypto).decryptLegacyPayload(text);
      return;
    case Target::ContentLegacyName:
      ContentCipher(std::make_shared<FixedVault>(), crypto).decryptLegacyName(text);
      return;
    case Target::PushPreviewSealed:
    case Target::PushPreviewPlaintext: {
      const PushPreviewBinding binding(kSpace, kObject, 2, 1, kKey);
      Bytes sealed = in;
      if (target == Target::PushPreviewPlaintext) {
        // Most inputs get the expected binding in front, so the texts behind it are reached.
        Bytes plaintext = in;
        if (!in.empty() && (in[0] & 1)) {
          plaintext = binding.bytes();
          plaintext.insert(plaintext.end(), in.begin() + 1, in.end());
        }
        sealed = prefixed({'Q', 'P', 'V', 1}, crypto->seal(f.publicKey, plaintext));
      }
      PushPreviewCodec(crypto).open(sealed, binding, f.seed);
      return;
    }
    case Target::PinBlob: {
      PinRecoveryCodec codec(crypto);
      const PinBlobBinding binding{kKey, kSpace, kObject};
      const PinBlobSecrets secrets{PinKeys{Bytes(32, 1), Bytes(32, 2)}, Bytes(32, 3)};
      codec.blobSalt(in, kKey);
      codec.openBlob(in, binding, secrets, f.publicKey);
      return;
    }
    case Target::PinGuardMaterial:
      PinRecoveryCodec(crypto).decodeGuardMaterial(text);
      return;
    case Target::SpaceRecord: {
      const SpaceRecordContext context(kSpace, kObject, SpaceRecordKind::NOTE, 1, 1, std::nullopt);
      SpaceContentCipher(crypto).decrypt(context, Bytes(32, 0x42), in);
      return;
    }
    case Target::SpaceKeyEnvelope:
    case Target::SpaceKeyPlaintext: {
      const SpaceKeyEnvelopeContext context(kSpace, 1, kKey, SpaceKeyRecipientKind::DEVICE);
      Bytes envelope = in;
      if (target == Target::SpaceKeyPlaintext) {
        envelope = prefixed({'Q', 'S', 'K', 2}, crypto->seal(f.publicKey, in));
      }
      SpaceKeyEnvelopeCodec(crypto).open(envelope, context, f.seed);
      return;
    }
    case Target::RecoveryProof:
    case Target::RecoveryProofPlaintext: {
      const RecoveryIdentityContext context(kSpace, kKey);
      Bytes envelope = in;
      if (target == Target::RecoveryProofPlaintext) {
        envelope = prefixed({'Q', 'S', 'R', 2}, crypto->seal(f.publicKey, in));
      }
      RecoveryIdentityProofCodec(crypto).open(envelope, context, f.seed);
      return;
    }
    case Target::RecoveryBackup: {
      const RecoveryIdentityContext context(kSpace, kKey);
      const std::size_t split = std::min<std::size_t>(in.size(), RecoveryPasswordBackupCodec::BACKUP_BYTES);
      const Bytes backup(in.begin(), in.begin() + split);
      const std::string password(in.begin() + split, in.end());
      RecoveryPasswordBackupCodec(crypto).open(context, backup, password);
      return;
    }
    case Target::RunnerFrame:
    case Target::RunnerFramePlaintext: {
      const RunnerFrameContext context(RunnerFrameDirection::RESPONSE, kSpace, 1, kKey, kRequest, 0, f.publicKey);
      Bytes frame = in;
      if (target == Target::RunnerFramePlaintext) {
        const Bytes nonce(24, 7);
        CryptoKeyPair peer = crypto->seedKeypair(f.peerSeed);
        frame = context.binding();
        frame.insert(frame.end(), nonce.begin(), nonce.end());
        const Bytes box = crypto->boxSeal(in, nonce, f.publicKey, peer.secretKey);
        frame.insert(frame.end(), box.begin(), box.end());
      }
      RunnerTransportCipher(crypto).decrypt(context, f.seed, f.peerPublicKey, frame);
      RunnerSessionBox::isEnvelopeBody(in);
      return;
    }
    case Target::SignedRecord: {
      const SpaceRecordSignature records(crypto);
      SignedRecord record = records.decode(in);
      if (!(record.signer == f.recordSigner)) {
        records.discard(record);
        throw RecordSignatureException(RecordSignatureError::SIGNER_UNKNOWN);
      }
      Bytes payload = records.verify(f.recordHeader(), record, ListBytes(f.recordKey.publicKey));
      crypto->wipe(payload);
      return;
    }
  }
}

}  // namespace detail

// Runs one input through one target. Returns whether the decoder accepted the input (false
// when it refused it with its own failures); throws UnexpectedFailure otherwise.
inline bool runTarget(Target target, ByteView input) {
  try {
    detail::run(target, Bytes(input.begin(), input.end()));
    return true;
  } catch (const ProtocolValidationException&) {
  } catch (const DecryptionException&) {
  } catch (const RecordSignatureException&) {
    if (target != Target::SignedRecord) throw UnexpectedFailure("record signature failure");
  } catch (const platform::CharacterCodingError&) {
    // Only the push preview's strict UTF-8 texts may fail this way.
    if (target != Target::PushPreviewPlaintext) throw UnexpectedFailure("character coding failure");
  } catch (const std::exception& e) {
    throw UnexpectedFailure(platform::shortTypeName(e) + ": " + e.what());
  }
  return false;
}

}  // namespace vorla::encryption::fuzzing
