#pragma once
// Test material for the space records, made with the real protocol code: devices with their
// derived keys, account and family lists written by the list author and checked by the
// verifier, space content keys per (space, epoch), records sealed with the content cipher
// around a signed inner record, and space-key envelopes sealed for a device.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/recipient_list_author.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/encryption/protocol/verified_lists.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::localservices {

// One device of one account; every key comes from the seed.
struct TestDevice {
  std::string accountId;
  std::string personalSpaceId;
  std::string keyId;
  platform::Bytes seed;

  // A fresh identity as the device store would lend it (the caller's copy of the seed).
  family::FamilyDeviceIdentity identity() const { return {accountId, personalSpaceId, keyId, seed}; }
};

// Who signs a record, with the Ed25519 secret key the signature is made with.
struct TestSigner {
  encryption::RecordSigner signer;
  platform::Bytes secretKey;
};

// The family's runner: its list entry and signing key.
struct TestRunner {
  encryption::RunnerEntry entry;
  platform::Bytes secretKey;
};

class SpaceRecordFactory {
 public:
  explicit SpaceRecordFactory(std::shared_ptr<encryption::ICryptoBox> crypto);

  const std::shared_ptr<encryption::ICryptoBox>& crypto() const { return crypto_; }

  // A device whose seed is 32 bytes of `n`.
  static TestDevice device(std::string accountId, std::string personalSpaceId, std::string keyId, std::uint8_t n);

  // The genesis of the device's account list (incarnation 1), authored and verified.
  encryption::VerifiedAccount accountList(const TestDevice& device);
  // That genesis as it is signed, for a backend to hold.
  encryption::SignedVersion accountGenesis(const TestDevice& device);
  // A family list founded by the account of `by` (a family genesis lists its founder alone),
  // authored and verified; with a runner when `runner` is given.
  encryption::VerifiedFamily familyList(const std::string& familyId, const encryption::VerifiedAccount& founder,
                                        const TestDevice& by, const std::optional<TestRunner>& runner);
  // The versions of such a list at an incarnation: its genesis, naming the founder and, from
  // incarnation 2 on, the accounts of `pending` with pending heads; then the runner's entry
  // when `runner` is given.
  std::vector<encryption::SignedVersion> familyVersions(const std::string& familyId, std::uint32_t incarnation,
                                                        const encryption::VerifiedAccount& founder,
                                                        const std::vector<std::string>& pending, const TestDevice& by,
                                                        const std::optional<TestRunner>& runner);
  // A runner whose keys come from byte n.
  TestRunner runner(std::uint8_t n) const;

  TestSigner deviceSigner(const TestDevice& device, const encryption::Head& head) const;
  TestSigner runnerSigner(const TestRunner& runner, const std::string& familyId, const encryption::Head& head) const;

  // The content key of the space at the epoch, made on first use.
  const platform::Bytes& spaceKey(const std::string& spaceId, std::int64_t epoch);

  // The record of `metadata` whose body is `payload` signed by `signer` and sealed under the
  // space key of the metadata's epoch.
  space::EncryptedSpaceRecord seal(const space::SpaceRecordMetadata& metadata, const platform::Bytes& payload,
                                   const TestSigner& signer);
  // The space key of (spaceId, epoch) sealed for the device.
  space::DeviceSpaceEnvelope envelope(const TestDevice& device, const std::string& spaceId, std::int64_t epoch);

 private:
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  encryption::RecipientListCodec codec_;
  encryption::RecipientListAuthor author_;
  encryption::RecipientListVerifier verifier_;
  encryption::AccountChains chains_;
  std::map<std::pair<std::string, std::int64_t>, platform::Bytes> keys_;
};

}  // namespace vorla::localservices
