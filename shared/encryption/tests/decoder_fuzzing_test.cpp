// A deterministic run of the fuzz targets: valid inputs of every format, and many mutations of
// them, must each be accepted or refused with the format's own failures.

#include "shared/encryption/fuzz/decoder_fuzzing.hpp"

#include <gtest/gtest.h>

#include <random>

namespace vorla::encryption::fuzzing {
namespace {

using detail::kKey;
using detail::kObject;
using detail::kRequest;
using detail::kSpace;

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One or more valid inputs of the target.
std::vector<Bytes> validInputs(Target target) {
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
  }
  return {};
}

TEST(DecoderFuzzingTest, ValidInputsAndTheirMutationsFailOnlyWithTheFormatsFailures) {
  std::mt19937 random(20261217);
  auto randomByte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
  for (Target target : kAllTargets) {
    std::vector<Bytes> inputs = validInputs(target);
    ASSERT_FALSE(inputs.empty());
    const std::vector<Bytes> seeds = inputs;
    for (const Bytes& seed : seeds) {
      for (int i = 0; i < 60; ++i) {
        Bytes m = seed;
        switch (i % 5) {
          case 0:
            if (!m.empty()) m[random() % m.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
            break;
          case 1:
            m.resize(m.empty() ? 0 : random() % m.size());
            break;
          case 2:
            for (int k = 0, n = 1 + random() % 4; k < n; ++k) m.push_back(randomByte());
            break;
          case 3:
            m.insert(m.begin() + (m.empty() ? 0 : random() % m.size()), randomByte());
            break;
          case 4:
            for (auto& b : m) b = randomByte();
            break;
        }
        inputs.push_back(std::move(m));
      }
    }
    inputs.push_back({});
    for (const Bytes& input : inputs) {
      try {
        runTarget(target, input);
      } catch (const UnexpectedFailure& e) {
        ADD_FAILURE() << "target " << static_cast<int>(target) << ": " << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace vorla::encryption::fuzzing
