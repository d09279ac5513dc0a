/*
 * Builds account, family and agent list versions out of small numbers, so a test can derive a key
 * pair again instead of keeping it. A test can make a first body, sign it with the matching pair,
 * then hand both the body and the signed version to nextBody, and edit the successor's state
 * before signing that too. Key derivation, proofs and signatures all go through one crypto object,
 * which the codec shares. Each kind of id has its own fill byte, so a device and a runner with the
 * same number still get different ids.
 */
#pragma once
// Deterministic recipient-list material for the list tests: keys from numbered seeds, valid
// account, family and agent bodies, and signing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/list_errors.hpp"
#include "shared/encryption/protocol/list_state.hpp"
#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/encryption/protocol/recipient_list_codec.hpp"

namespace vorla::encryption::testing {

using platform::Bytes;

// The list error fn throws; a failure (and "none") when it throws something else or nothing.
inline std::string listErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const RecipientListException& e) {
    // The message must equal the error's code, so each use of this helper also checks that the two
    // agree.
    EXPECT_EQ(std::string(e.what()), std::string(code(e.error())));
    return std::string(code(e.error()));
  } catch (const std::exception& e) {
    // ADD_FAILURE does not stop the test, so a marker is still returned for the caller's
    // comparison.
    ADD_FAILURE() << "unexpected exception: " << e.what();
    return "<other>";
  }
  // Reaching this point records no failure by itself; the caller has to compare the returned text
  // with what it expects.
  return "<none>";
}

// A 16-byte id that sorts by n (and is never zero).
inline ListBytes idOf(std::uint8_t n, std::uint8_t family = 0) {
  // The family byte fills the id and n is its last byte: idOf(2, 0xd0) is fifteen bytes of 0xd0
  // followed by 0x02.
  Bytes bytes(16, family);
  bytes[0] = family;
  bytes[15] = n;
  // Without this, idOf(0, 0) would be sixteen zero bytes.
  if (n == 0 && family == 0) bytes[14] = 1;
  return ListBytes(bytes);
}

inline ListBytes filledBytes(std::size_t size, std::uint8_t value) { return ListBytes(Bytes(size, value)); }

class ListFixture : public ::testing::Test {
 protected:
  ListFixture() : crypto(std::make_shared<LibsodiumCryptoBox>()), codec(crypto) { crypto->initialize(); }

  // The 32-byte seed is n repeated, so equal numbers give equal pairs. Keep the number ranges
  // apart: device(61) and runner(1) would both sign with seed 61.
  SigningKeyPair signingPair(std::uint8_t n) { return crypto->signSeedKeypair(Bytes(32, n)); }
  ListBytes signingKey(std::uint8_t n) { return ListBytes(signingPair(n).publicKey); }
  // The offset of 100 keeps a device's box seed different from its signing seed: device 1 uses 101
  // and 1. The cast wraps past 255, so boxKey(156) uses seed 0.
  ListBytes boxKey(std::uint8_t n) { return ListBytes(crypto->seedKeypair(Bytes(32, static_cast<std::uint8_t>(n + 100))).publicKey); }

  // Device n: key id n, keys from seed n.
  Device device(std::uint8_t n) { return Device{idOf(n, 0xd0), boxKey(n), signingKey(n), filledBytes(32, n)}; }
  // The recovery key uses seed 200 + n and key id n in its own range.
  Recovery recovery(std::uint8_t n = 0) {
    return Recovery{idOf(n, 0xe0), boxKey(static_cast<std::uint8_t>(150 + n)), signingKey(static_cast<std::uint8_t>(200 + n))};
  }
  // Must use the same 200 offset as recovery(), or the recovery proofs would not match the key in
  // the state.
  SigningKeyPair recoveryPair(std::uint8_t n = 0) { return signingPair(static_cast<std::uint8_t>(200 + n)); }

  RunnerEntry runner(std::uint8_t n) {
    return RunnerEntry{idOf(n, 0xf0), idOf(n, 0xf1), boxKey(static_cast<std::uint8_t>(60 + n)),
                       signingKey(static_cast<std::uint8_t>(60 + n)), n};
  }
  SigningKeyPair runnerPair(std::uint8_t n) { return signingPair(static_cast<std::uint8_t>(60 + n)); }

  // Shares its first id and its box key with runner(n); the second id comes from another range,
  // and there is no signing key.
  RunnerPersonal runnerPersonal(std::uint8_t n) {
    return RunnerPersonal{idOf(n, 0xf0), idOf(n, 0xf2), boxKey(static_cast<std::uint8_t>(60 + n))};
  }

  ListBytes accountId(std::uint8_t n = 1) { return idOf(n, 0xa0); }
  ListBytes spaceId(std::uint8_t n = 1) { return idOf(n, 0xb0); }

  AccountState accountState(std::vector<std::uint8_t> devices, std::uint8_t recoveryN = 0) {
    AccountState state;
    state.personalSpaceId = spaceId();
    state.recovery = recovery(recoveryN);
    for (std::uint8_t n : devices) state.devices.push_back(device(n));
    return state;
  }

  // A valid genesis account body for `account`, signed by device `signer`, with its proofs.
  Body accountGenesis(std::uint8_t account = 1, std::uint8_t signer = 1, std::uint32_t incarnation = 1) {
    // The signer is also the only device in the state, and the default recovery number is used for
    // both the state and the proof, so each proof is made with the secret half of a listed key.
    Body body;
    body.kind = ListKind::ACCOUNT;
    body.listId = accountId(account);
    body.incarnation = incarnation;
    body.seq = 1;
    body.prevHash = ListBytes::zero(32);
    body.change = Change::GENESIS;
    body.changeCode = code(Change::GENESIS);
    body.signerKind = SignerKind::DEVICE;
    body.signerKeyId = device(signer).keyId;
    AccountState state = accountState({signer});
    // Both bindings take the list id and incarnation, so the proofs hold for this list only;
    // changing either afterwards means making them again.
    body.evidence.devicePop = pop(signingPair(signer), deviceBinding(body.listId, incarnation, device(signer)));
    body.evidence.recoveryPop = pop(recoveryPair(), recoveryBinding(body.listId, incarnation, state.recovery));
    // Moved last, because the recovery proof above still reads state.recovery.
    body.state = std::move(state);
    return body;
  }

  ListBytes pop(const SigningKeyPair& pair, const Bytes& binding) {
    return ListBytes(crypto->signDetached(binding, pair.secretKey));
  }

  // The body following `previous` (signed as `prevVersion`) with the given change.
  Body nextBody(const Body& previous, const SignedVersion& prevVersion, Change change) {
    // Copies the state and signer as they are; the caller applies the change to the state.
    // Evidence is emptied because the old proofs belong to the earlier change.
    Body body = previous;
    body.seq = previous.seq + 1;
    // The link is the hash of the signed version, not of the body, so prevVersion must be the one
    // made from previous.
    body.prevHash = codec.hash(prevVersion);
    body.change = change;
    body.changeCode = code(change);
    body.evidence = Evidence{};
    return body;
  }

  SignedVersion sign(const Body& body, const SigningKeyPair& pair) {
    // The pair is not compared with body.signerKeyId here, so the caller must choose it:
    // signingPair(1) fits a default accountGenesis().
    return codec.signVersion(pair.secretKey, codec.encode(body));
  }

  Member member(std::uint8_t account, Head refHead) { return Member{accountId(account), std::move(refHead)}; }

  Body familyBody(std::vector<Member> members, std::uint32_t incarnation = 1) {
    Body body;
    body.kind = ListKind::FAMILY;
    body.listId = idOf(1, 0xc0);
    body.incarnation = incarnation;
    body.seq = 1;
    body.prevHash = ListBytes::zero(32);
    body.change = Change::GENESIS;
    body.changeCode = 1;
    body.signerKind = SignerKind::DEVICE;
    body.signerKeyId = device(1).keyId;
    body.state = FamilyState{std::move(members), std::nullopt, {}};
    return body;
  }

  Body agentBody(std::vector<AgentLink> links) {
    Body body;
    body.kind = ListKind::AGENT;
    // The same id as the default account genesis, so an agent list and its account can be used
    // together.
    body.listId = accountId(1);
    body.incarnation = 1;
    body.seq = 1;
    body.prevHash = ListBytes::zero(32);
    body.change = Change::GENESIS;
    body.changeCode = 1;
    body.signerKind = SignerKind::DEVICE;
    body.signerKeyId = device(1).keyId;
    body.state = AgentState{std::move(links), {}};
    return body;
  }

  AgentLink agentLink(std::uint8_t n, std::int32_t spaces = AgentLink::SPACE_PERSONAL) {
    return AgentLink{idOf(n, 0x90), filledBytes(32, n), spaces, filledBytes(32, static_cast<std::uint8_t>(n + 1))};
  }

  static Head someHead(std::uint32_t incarnation, std::uint64_t seq, std::uint8_t fill = 7) {
    return Head{incarnation, seq, filledBytes(32, fill)};
  }

  // Must stay declared before codec: members are built in declaration order, and codec is
  // constructed from this pointer.
  std::shared_ptr<LibsodiumCryptoBox> crypto;
  RecipientListCodec codec;
};

}  // namespace vorla::encryption::testing
