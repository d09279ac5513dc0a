#pragma once
// The recipient-list decoder and verifier driven by arbitrary bytes, shared by the libFuzzer
// targets (list_version_fuzz.cpp, list_chain_fuzz.cpp) and a deterministic run in the tests.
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

// Decodes the bytes as a version body; an accepted body must re-encode to exactly the input.
inline void runVersion(ByteView input) {
  ListFixture& f = fixture();
  try {
    const Body body = f.codec.decode(input);
    const Bytes again = f.codec.encode(body);
    if (!std::equal(again.begin(), again.end(), input.begin(), input.end())) fault("accepted bytes are not canonical");
  } catch (const RecipientListException&) {
  }
  try {
    (void)f.codec.decodeAuthorization(input);
  } catch (const RecipientListException&) {
  }
  try {
    (void)f.codec.decodeAcceptance(input);
  } catch (const RecipientListException&) {
  }
}

// Splits the input into up to kMaxChainVersions bodies (each behind a 16-bit length), signs
// each with the fixture's device key so that the checks behind the signature are reached, and
// offers them in turn as the next account, family and agent version after the fixture's
// genesis versions. Accepted versions become the new predecessors.
inline void runChain(ByteView input) {
  ListFixture& f = fixture();
  platform::ByteReader reader(input, [](const platform::ShortRead&) { throw RecipientListException(ListError::TRUNCATED); });
  AccountChain account = f.verifier.genesisChain(f.accountVersion, std::nullopt);
  std::optional<VerifiedFamily> family = f.verifier.verifyFamily(std::nullopt, f.familyVersion, f.accounts);
  std::optional<VerifiedAgent> agent = f.verifier.verifyAgent(std::nullopt, f.agentVersion, f.accounts);
  for (std::size_t i = 0; i < kMaxChainVersions && !reader.empty(); ++i) {
    ByteView body;
    try {
      body = reader.readU16Prefixed().readRest();
    } catch (const RecipientListException&) {
      body = reader.readRest();
    }
    const SignedVersion version = f.sign(body);
    try {
      account = f.verifier.extendChain(account, version, std::nullopt);
    } catch (const RecipientListException&) {
    }
    try {
      family = f.verifier.verifyFamily(family, version, f.accounts);
    } catch (const RecipientListException&) {
    }
    try {
      agent = f.verifier.verifyAgent(agent, version, f.accounts);
    } catch (const RecipientListException&) {
    }
    try {
      (void)f.verifier.restoreRecent(*family, {version});
    } catch (const RecipientListException&) {
    }
  }
}

}  // namespace vorla::encryption::list_fuzzing
