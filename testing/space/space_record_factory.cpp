/*
 * Builds signed lists, sealed records and key envelopes by running the protocol classes on keys
 * that mostly come from fixed seeds. Two stores tie the results together. accountList adds an
 * account's chain to the one that family verification is given, so call it for the founder before
 * making a family list. seal and envelope draw on the other, so an envelope holds the same key
 * that sealed the records of its space and epoch.
 */
#include "testing/space/space_record_factory.hpp"

#include "platform/bytes/hex.hpp"
#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::localservices {

namespace {

using encryption::ListBytes;
using platform::Bytes;

ListBytes idBytes(const std::string& uuid) { return ListBytes(model::uuidToBytes(uuid)); }

}  // namespace

// The members after crypto_ are built from crypto_ and codec_, so this depends on the order of
// declaration in the class; the parameter itself is empty once moved from.
SpaceRecordFactory::SpaceRecordFactory(std::shared_ptr<encryption::ICryptoBox> crypto)
    : crypto_(std::move(crypto)), codec_(crypto_), author_(codec_), verifier_(codec_) {
  crypto_->initialize();
}

// With n = 7 the seed is 32 bytes of 7. Equal n means an equal seed, so give devices that must
// differ different values.
TestDevice SpaceRecordFactory::device(std::string accountId, std::string personalSpaceId, std::string keyId,
                                      std::uint8_t n) {
  return TestDevice{std::move(accountId), std::move(personalSpaceId), std::move(keyId), Bytes(32, n)};
}

encryption::VerifiedAccount SpaceRecordFactory::accountList(const TestDevice& device) {
  // The chain holds the genesis alone, so its latest entry is that genesis. It is stored because
  // verifyFamily receives chains_.
  const encryption::AccountChain chain = verifier_.genesisChain(accountGenesis(device), std::nullopt);
  chains_.insert(chain);
  return chain.latest();
}

encryption::SignedVersion SpaceRecordFactory::accountGenesis(const TestDevice& device) {
  const encryption::ListSigningKeys keys(crypto_);
  const ListBytes account = idBytes(device.accountId);
  // The recovery seed repeats one byte derived from the device seed: for n = 1 it is 0x01 ^ 0x5a =
  // 0x5b, 32 times. The XOR with a nonzero value keeps it different from the seed that device()
  // makes, and the same device gets the same recovery key on each call.
  const Bytes recoverySeed(32, static_cast<std::uint8_t>(device.seed.at(0) ^ 0x5a));
  const ListBytes recoveryKeyId(crypto_->genericHash(device.seed, 16));
  // Each signing key is lent to a callback, so the calls are nested to have both the device's and
  // the recovery key at hand when the genesis is written.
  return keys.withDevice(device.seed, idBytes(device.keyId), [&](const encryption::ListSigningKey& deviceKey) {
        return keys.withRecovery(recoverySeed, account, recoveryKeyId, [&](const encryption::ListSigningKey& recovery) {
          const encryption::DeviceEntryKeys entry{deviceKey, ListBytes(crypto_->seedKeypair(device.seed).publicKey),
                                                  ListBytes(Bytes(32, 1))};
          const encryption::RecoveryEntryKeys recoveryEntry{recovery,
                                                            ListBytes(crypto_->seedKeypair(recoverySeed).publicKey)};
          return author_.accountGenesis(account, 1, idBytes(device.personalSpaceId), entry, recoveryEntry);
        });
      });
}

// Each value has its own base byte, which keeps the seeds and ids of one runner apart: n = 2 gives
// signing seed 0x62, box seed 0x72 and ids of 0xf2 and 0xe2. Keep n below 16, as 0xf0 + 16 wraps
// to 0 in the cast.
TestRunner SpaceRecordFactory::runner(std::uint8_t n) const {
  const encryption::SigningKeyPair pair = crypto_->signSeedKeypair(Bytes(32, static_cast<std::uint8_t>(0x60 + n)));
  encryption::RunnerEntry entry{ListBytes(Bytes(16, static_cast<std::uint8_t>(0xf0 + n))),
                                ListBytes(Bytes(16, static_cast<std::uint8_t>(0xe0 + n))),
                                ListBytes(crypto_->seedKeypair(Bytes(32, static_cast<std::uint8_t>(0x70 + n))).publicKey),
                                ListBytes(pair.publicKey), 1};
  return TestRunner{std::move(entry), pair.secretKey};
}

encryption::VerifiedFamily SpaceRecordFactory::familyList(const std::string& familyId,
                                                         const encryption::VerifiedAccount& founder,
                                                         const TestDevice& by,
                                                         const std::optional<TestRunner>& runner) {
  // Starts from no list and checks each version against the result of the one before.
  // familyVersions returns at least the genesis, so the optional holds a value when it is
  // dereferenced.
  std::optional<encryption::VerifiedFamily> verified;
  for (const auto& version : familyVersions(familyId, 1, founder, {}, by, runner))
    verified = verifier_.verifyFamily(verified, version, chains_);
  return *verified;
}

std::vector<encryption::SignedVersion> SpaceRecordFactory::familyVersions(const std::string& familyId,
                                                                          std::uint32_t incarnation,
                                                                          const encryption::VerifiedAccount& founder,
                                                                          const std::vector<std::string>& pending,
                                                                          const TestDevice& by,
                                                                          const std::optional<TestRunner>& runner) {
  const encryption::ListSigningKeys keys(crypto_);
  const ListBytes family = idBytes(familyId);
  // The founder is entered with the real head of its verified account list, while the pending
  // accounts follow with a placeholder head, so only their ids are needed.
  std::vector<encryption::Member> entries{{founder.listId, founder.head}};
  for (const std::string& account : pending) entries.push_back({idBytes(account), encryption::Head::PENDING});
  const ListBytes signerAccount = idBytes(by.accountId);
  return keys.withDevice(by.seed, idBytes(by.keyId), [&](const encryption::ListSigningKey& signer) {
    std::vector<encryption::SignedVersion> versions{
        author_.familyGenesis(family, incarnation, entries, signerAccount, signer)};
    // The runner cannot go into the genesis: runnerSet builds on a verified list, so the genesis
    // is verified here first and the runner becomes a second version.
    if (runner) {
      const encryption::VerifiedFamily genesis = verifier_.verifyFamily(std::nullopt, versions.front(), chains_);
      // The runner signs this proof with its own key, while the device signs the list version. The
      // signed bytes cover the family, the incarnation and the entry, so a proof is made anew for
      // each incarnation.
      const ListBytes proof(
          crypto_->signDetached(encryption::runnerBinding(family, incarnation, runner->entry), runner->secretKey));
      versions.push_back(author_.runnerSet(genesis, runner->entry, proof, signerAccount, signer));
    }
    return versions;
  });
}

// The key pair is derived from the seed and the key id together, so pass the same device that the
// account list was made from. `head` is stored in the signer as given, without a check that it
// belongs to that account.
TestSigner SpaceRecordFactory::deviceSigner(const TestDevice& device, const encryption::Head& head) const {
  const ListBytes keyId = idBytes(device.keyId);
  const encryption::SigningKeyPair pair = encryption::RecipientListKeys(crypto_).deviceSigningKeyPair(device.seed, keyId);
  return TestSigner{encryption::RecordSigner{encryption::RecordAuthor::DEVICE, keyId, idBytes(device.accountId), head},
                    pair.secretKey};
}

// A device signer names its account, but a runner signer names the family, because the runner's
// entry stands in the family list; `head` should be that list's head.
TestSigner SpaceRecordFactory::runnerSigner(const TestRunner& runner, const std::string& familyId,
                                            const encryption::Head& head) const {
  return TestSigner{
      encryption::RecordSigner{encryption::RecordAuthor::RUNNER, runner.entry.enrollmentId, idBytes(familyId), head},
      runner.secretKey};
}

const Bytes& SpaceRecordFactory::spaceKey(const std::string& spaceId, std::int64_t epoch) {
  // try_emplace adds an empty value only when the pair is new, and just then is it filled with 32
  // random bytes; later calls return the same key. The reference stays valid as other keys are
  // added, since map insertions do not move elements.
  auto [at, inserted] = keys_.try_emplace({spaceId, epoch});
  if (inserted) at->second = crypto_->randomBytes(32);
  return at->second;
}

space::EncryptedSpaceRecord SpaceRecordFactory::seal(const space::SpaceRecordMetadata& metadata, const Bytes& payload,
                                                     const TestSigner& signer) {
  const encryption::SpaceRecordContext context = metadata.context();
  encryption::SpaceContentCipher cipher(crypto_);
  // Signing comes before encryption, so the signer and signature lie inside the ciphertext. The
  // signature is made with the cipher's header for the same context that encrypt receives, which
  // ties the payload to this record's metadata.
  const Bytes inner =
      encryption::SpaceRecordSignature(crypto_).wrap(cipher.header(context), signer.signer, payload, signer.secretKey);
  const Bytes sealed = cipher.encrypt(context, spaceKey(metadata.spaceId, metadata.epoch), inner);
  return space::EncryptedSpaceRecord{metadata.spaceId, metadata.objectId, metadata.kind,      metadata.parentId,
                                     metadata.epoch,   metadata.revision, metadata.createdBy, metadata.updatedBy,
                                     platform::toHex(sealed)};
}

space::DeviceSpaceEnvelope SpaceRecordFactory::envelope(const TestDevice& device, const std::string& spaceId,
                                                        std::int64_t epoch) {
  const encryption::SpaceKeyEnvelopeContext context(spaceId, epoch, device.keyId,
                                                    encryption::SpaceKeyRecipientKind::DEVICE);
  // Sealed to the public key derived from the device's seed, the same one accountGenesis puts in
  // the device's entry. If the space has no key at this epoch yet, one is made here, so envelope
  // and seal can be called in either order.
  const Bytes sealed = encryption::SpaceKeyEnvelopeCodec(crypto_).seal(context, spaceKey(spaceId, epoch),
                                                                       crypto_->seedKeypair(device.seed).publicKey);
  return space::DeviceSpaceEnvelope{spaceId, epoch, device.keyId, platform::toHex(sealed)};
}

}  // namespace vorla::localservices
