#pragma once
// The recipient-list decoder and verifier driven by arbitrary bytes, shared by the libFuzzer
// targets (list_version_fuzz.cpp, list_chain_fuzz.cpp, list_invitation_fuzz.cpp), the seed
// writer and a deterministic run in the tests.
//
// Every refusal must be a RecipientListException; any other exception, a crash or a sanitizer
// report is a fault. What the decoder accepts must be exactly the canonical encoding of what
// it returned.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/bytes/byte_reader.hpp"
#include "platform/bytes/bytes.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/list_errors.hpp"
#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/encryption/protocol/recipient_list_codec.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"

namespace vorla::encryption::list_fuzzing {

using platform::Bytes;
using platform::ByteView;

// The most versions one chain input is split into: the walk is bounded by the input's size
// and this count, never by what the bytes claim.
inline constexpr std::size_t kMaxChainVersions = 64;

// A fixed account (one device, one recovery key) verified from genesis, a family with that
// account as its only member, and the device key that signs whatever the fuzzer supplies.
struct ListFixture {
  std::shared_ptr<LibsodiumCryptoBox> crypto = std::make_shared<LibsodiumCryptoBox>();
  RecipientListCodec codec{crypto};
  RecipientListVerifier verifier{codec};
  SigningKeyPair deviceKey;
  Body accountGenesis;
  SignedVersion accountVersion;
  Body familyGenesis;
  SignedVersion familyVersion;
  Body agentGenesis;
  SignedVersion agentVersion;
  AccountChains accounts;

  ListFixture() {
    crypto->initialize();
    deviceKey = crypto->signSeedKeypair(Bytes(32, 1));
    const SigningKeyPair recoveryKey = crypto->signSeedKeypair(Bytes(32, 2));
    const ListBytes accountId(Bytes(16, 0xa1));
    Device device{ListBytes(Bytes(16, 0xd1)), ListBytes(crypto->seedKeypair(Bytes(32, 3)).publicKey),
                  ListBytes(deviceKey.publicKey), ListBytes(Bytes(32, 4))};
    Recovery recovery{ListBytes(Bytes(16, 0xe1)), ListBytes(crypto->seedKeypair(Bytes(32, 5)).publicKey),
                      ListBytes(recoveryKey.publicKey)};
    accountGenesis = Body{ListKind::ACCOUNT, accountId, 1, 1, ListBytes::zero(32), Change::GENESIS,
                          SignerKind::DEVICE, device.keyId,
                          AccountState{ListBytes(Bytes(16, 0xb1)), recovery, {device}, std::nullopt, {}},
                          Evidence{}, 1};
    accountGenesis.evidence.devicePop =
        ListBytes(crypto->signDetached(deviceBinding(accountId, 1, device), deviceKey.secretKey));
    accountGenesis.evidence.recoveryPop =
        ListBytes(crypto->signDetached(recoveryBinding(accountId, 1, recovery), recoveryKey.secretKey));
    accountVersion = sign(codec.encode(accountGenesis));
    const AccountChain chain = verifier.genesisChain(accountVersion, std::nullopt);
    accounts.insert(chain);
    const Head accountHead = chain.latest().head;

    familyGenesis = Body{ListKind::FAMILY, ListBytes(Bytes(16, 0xc1)), 1, 1, ListBytes::zero(32), Change::GENESIS,
                         SignerKind::DEVICE, device.keyId, FamilyState{{Member{accountId, accountHead}}, std::nullopt, {}},
                         Evidence{}, 1};
    familyGenesis.evidence.signerAccount = accountId;
    familyVersion = sign(codec.encode(familyGenesis));

    agentGenesis = Body{ListKind::AGENT, accountId, 1, 1, ListBytes::zero(32), Change::GENESIS, SignerKind::DEVICE,
                        device.keyId,
                        AgentState{{AgentLink{ListBytes(Bytes(16, 0x91)), ListBytes(Bytes(32, 1)), 1,
                                              ListBytes(Bytes(32, 2))}},
                                   {}},
                        Evidence{}, 1};
    agentGenesis.evidence.signerHead = accountHead;
    agentVersion = sign(codec.encode(agentGenesis));
  }

  SignedVersion sign(ByteView body) const { return codec.signVersion(deviceKey.secretKey, body); }
};

inline ListFixture& fixture() {
  static ListFixture instance;
  return instance;
}

[[noreturn]] inline void fault(const char* what) { throw std::logic_error(what); }

// Decodes the bytes as either invitation form (the 208-byte authorization, the 160-byte
// acceptance); an accepted form must re-encode to exactly the input. Returns whether one of
// them accepted the bytes.
inline bool runInvitation(ByteView input) {
  ListFixture& f = fixture();
  bool accepted = false;
  auto requireCanonical = [&](const ListBytes& again) {
    if (!std::equal(again.view().begin(), again.view().end(), input.begin(), input.end())) {
      fault("accepted invitation form is not canonical");
    }
    accepted = true;
  };
  try {
    requireCanonical(RecipientListCodec::authorizationBytes(f.codec.decodeAuthorization(input)));
  } catch (const RecipientListException&) {
  }
  try {
    requireCanonical(RecipientListCodec::acceptanceBytes(f.codec.decodeAcceptance(input)));
  } catch (const RecipientListException&) {
  }
  return accepted;
}

// Decodes the bytes as a version body; an accepted body must re-encode to exactly the input.
// Returns whether the body was accepted.
inline bool runVersion(ByteView input) {
  ListFixture& f = fixture();
  bool accepted = false;
  try {
    const Body body = f.codec.decode(input);
    const Bytes again = f.codec.encode(body);
    if (!std::equal(again.begin(), again.end(), input.begin(), input.end())) fault("accepted bytes are not canonical");
    accepted = true;
  } catch (const RecipientListException&) {
  }
  (void)runInvitation(input);
  return accepted;
}

// Splits the input into up to kMaxChainVersions bodies (each behind a 16-bit length), signs
// each with the fixture's device key so that the checks behind the signature are reached, and
// offers them in turn as the next account, family and agent version after the fixture's
// genesis versions. Accepted versions become the new predecessors. Returns how many
// versions one of the lists accepted.
inline std::size_t runChain(ByteView input) {
  ListFixture& f = fixture();
  platform::ByteReader reader(input, [](const platform::ShortRead&) { throw RecipientListException(ListError::TRUNCATED); });
  AccountChain account = f.verifier.genesisChain(f.accountVersion, std::nullopt);
  std::optional<VerifiedFamily> family = f.verifier.verifyFamily(std::nullopt, f.familyVersion, f.accounts);
  std::optional<VerifiedAgent> agent = f.verifier.verifyAgent(std::nullopt, f.agentVersion, f.accounts);
  std::size_t acceptedCount = 0;
  for (std::size_t i = 0; i < kMaxChainVersions && !reader.empty(); ++i) {
    ByteView body;
    try {
      body = reader.readU16Prefixed().readRest();
    } catch (const RecipientListException&) {
      body = reader.readRest();
    }
    const SignedVersion version = f.sign(body);
    bool accepted = false;
    try {
      account = f.verifier.extendChain(account, version, std::nullopt);
      accepted = true;
    } catch (const RecipientListException&) {
    }
    try {
      family = f.verifier.verifyFamily(family, version, f.accounts);
      accepted = true;
    } catch (const RecipientListException&) {
    }
    try {
      agent = f.verifier.verifyAgent(agent, version, f.accounts);
      accepted = true;
    } catch (const RecipientListException&) {
    }
    try {
      (void)f.verifier.restoreRecent(*family, {version});
    } catch (const RecipientListException&) {
    }
    if (accepted) ++acceptedCount;
  }
  return acceptedCount;
}

// A chain input: each body behind its 16-bit length.
inline Bytes chainInput(const std::vector<Bytes>& bodies) {
  Bytes out;
  for (const Bytes& body : bodies) {
    out.push_back(static_cast<std::uint8_t>(body.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

// Valid version bodies: the fixture's genesis versions, then their successors, so that
// mutations reach the change rules.
inline std::vector<Bytes> validVersions() {
  ListFixture& f = fixture();
  std::vector<Bytes> out{f.accountVersion.body.toByteArray(), f.familyVersion.body.toByteArray(),
                         f.agentVersion.body.toByteArray()};
  for (auto [body, version] : {std::pair{f.accountGenesis, f.accountVersion}, std::pair{f.familyGenesis, f.familyVersion},
                               std::pair{f.agentGenesis, f.agentVersion}}) {
    body.seq = 2;
    body.prevHash = f.codec.hash(version);
    body.change = Change::SKIPPABLE;
    body.changeCode = 130;
    if (body.kind == ListKind::ACCOUNT) body.evidence = Evidence{};
    out.push_back(f.codec.encode(body));
  }
  return out;
}

// Chain inputs that extend the fixture's lists: the successors of the genesis versions.
inline std::vector<Bytes> validChains() {
  const std::vector<Bytes> versions = validVersions();
  return {chainInput({versions[3]}), chainInput({versions[4]}), chainInput({versions[3], versions[4], versions[5]})};
}

// A signed authorization of the fixture's account inviting into the fixture's family, and
// the invitee's signed acceptance, as their 208- and 160-byte forms.
inline std::vector<Bytes> validInvitations() {
  ListFixture& f = fixture();
  const SigningKeyPair invitationKey = f.crypto->signSeedKeypair(Bytes(32, 6));
  const Head accountHead{1, 1, f.codec.hash(f.accountVersion)};
  Authorization authorization{f.familyGenesis.listId, ListBytes(Bytes(16, 0x71)), ListBytes(invitationKey.publicKey),
                              f.accountGenesis.listId, ListBytes(Bytes(16, 0xd1)), accountHead, ListBytes::zero(64)};
  authorization.signature = ListBytes(f.crypto->signDetached(authorization.message(), f.deviceKey.secretKey));
  Acceptance acceptance{f.familyGenesis.listId, authorization.invitationId, ListBytes(Bytes(16, 0xa2)),
                        Head{1, 1, ListBytes(Bytes(32, 0x3c))}, ListBytes::zero(64)};
  acceptance.signature = ListBytes(f.crypto->signDetached(acceptance.message(), invitationKey.secretKey));
  return {RecipientListCodec::authorizationBytes(authorization).toByteArray(),
          RecipientListCodec::acceptanceBytes(acceptance).toByteArray()};
}

}  // namespace vorla::encryption::list_fuzzing
