#pragma once
// Valid inputs of every decoder target: the seeds of the fuzzing corpus (write_seeds.cpp) and
// the starting points of the deterministic run in the unit tests. Every seed must still be
// accepted by its target; refusedSeeds names those that are not.

#include <vector>

#include "shared/encryption/fuzz/decoder_fuzzing.hpp"

namespace vorla::encryption::fuzzing {

namespace seed_detail {
using detail::kKey;
using detail::kObject;
using detail::kRequest;
using detail::kSpace;

inline Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One or more valid inputs of the target, each accepted by it.
inline std::vector<Bytes> validInputs(Target target) {
  detail::Fixture& f = detail::fixture();
  auto crypto = f.crypto;
  ContentCipher content(std::make_shared<detail::FixedVault>(), crypto);
  const PushPreviewBinding pushBinding(kSpace, kObject, 2, 1, kKey);
  const RecoveryIdentityContext recovery(kSpace, kKey);
  const SpaceKeyEnvelopeContext envelope(kSpace, 1, kKey, SpaceKeyRecipientKind::DEVICE);
  const RunnerFrameContext frame(RunnerFrameDirection::RESPONSE, kSpace, 1, kKey, kRequest, 0, f.publicKey);
  switch (target) {
    case Target::ContentUnpack:
      return {content.encrypt({}), content.encrypt(Bytes{'h', 'i'})};
    case Target::ContentLegacyPayload:
      return {platform::bytesOf(content.encryptLegacyPayload("payload"))};
    case Target::ContentLegacyName:
      return {platform::bytesOf(content.encryptLegacyName("name"))};
    case Target::PushPreviewSealed:
      return {PushPreviewCodec(crypto).seal(pushBinding, {"title", "body"}, f.publicKey)};
    case Target::PushPreviewPlaintext:
      return {Bytes{1, 0, 2, 'h', 'i', 0, 1, 'b'}, Bytes{3, 0, 0, 0, 3, 0xE2, 0x82, 0xAC}};
    case Target::PinBlob: {
      PinRecoveryCodec codec(crypto);
      const PinBlobSecrets secrets{PinKeys{Bytes(32, 1), Bytes(32, 2)}, Bytes(32, 3)};
      return {codec.sealBlob(PinBlobBinding{kKey, kSpace, kObject}, Bytes(16, 5), secrets, f.seed)};
    }
    case Target::PinGuardMaterial:
      return {platform::bytesOf(PinRecoveryCodec(crypto).encodeGuardMaterial(PinGuardMaterial(kKey, Bytes(32, 1), Bytes(32, 2))))};
    case Target::SpaceRecord:
      return {SpaceContentCipher(crypto).encrypt(SpaceRecordContext(kSpace, kObject, SpaceRecordKind::NOTE, 1, 1, std::nullopt),
                                                 Bytes(32, 0x42), Bytes{'n'})};
    case Target::SpaceKeyEnvelope:
      return {SpaceKeyEnvelopeCodec(crypto).seal(envelope, Bytes(32, 9), f.publicKey)};
    case Target::SpaceKeyPlaintext:
      return {concat(envelope.binding(), Bytes(32, 9))};
    case Target::RecoveryProof:
      return {RecoveryIdentityProofCodec(crypto).create(recovery, f.seed).proofEnvelope};
    case Target::RecoveryProofPlaintext:
      return {concat(recovery.binding(), Bytes(32, 4))};
    case Target::RecoveryBackup: {
      const std::string password = "a long enough password";
      return {concat(RecoveryPasswordBackupCodec(crypto).seal(recovery, f.seed, password), platform::bytesOf(password))};
    }
    case Target::RunnerFrame:
      return {RunnerTransportCipher(crypto).encrypt(frame, f.peerSeed, f.publicKey, Bytes{'o', 'k'})};
    case Target::RunnerFramePlaintext:
      return {concat(frame.binding(), Bytes{'o', 'k'})};
    case Target::SignedRecord: {
      const SpaceRecordSignature records(crypto);
      return {records.wrap(f.recordHeader(), f.recordSigner, Bytes{'n', 'o', 't', 'e'}, f.recordKey.secretKey),
              records.wrap(f.recordHeader(), f.recordSigner, {}, f.recordKey.secretKey)};
    }
  }
  return {};
}

}  // namespace seed_detail

using seed_detail::validInputs;

// The positions of the seeds that the target no longer accepts (refused, or failing in a
// way the format does not allow).
inline std::vector<std::size_t> refusedSeeds(Target target, const std::vector<Bytes>& seeds) {
  std::vector<std::size_t> refused;
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    bool accepted = false;
    try {
      accepted = runTarget(target, seeds[i]);
    } catch (const UnexpectedFailure&) {
    }
    if (!accepted) refused.push_back(i);
  }
  return refused;
}

}  // namespace vorla::encryption::fuzzing
