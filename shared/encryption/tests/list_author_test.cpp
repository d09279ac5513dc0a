/*
 * Drives RecipientListAuthor through account, family, agent and invitation changes and hands the
 * signed results to RecipientListVerifier or decodes them with the codec. Signing keys exist only
 * inside callback blocks, so each authoring call runs within asDevice, asRecovery or
 * withInvitation, nested where two keys must sign. In the chain tests a verified value is the
 * input of the next authoring call, which makes the order of steps part of the test. Family and
 * agent checks also read the account chains that startAccount and extendAccount put into
 * `accounts`. Failures come in two sorts: argument errors raised by the author and list errors
 * named by a rule string.
 */
#include "shared/encryption/protocol/recipient_list_author.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/encryption/tests/list_fixtures.hpp"
#include "shared/encryption/tests/recording_crypto_box.hpp"
#include "shared/encryption/tests/test_support.hpp"

namespace vorla::encryption::list_author_test {
namespace {

using platform::IllegalArgumentError;
using platform::IllegalStateError;
using testing::failureOf;
using testing::filledBytes;
using testing::idOf;
using testing::listErrorOf;

// The last value a 64-bit sequence number can hold; one more would wrap to 0, so a list whose head
// stands here can't be continued.
constexpr std::uint64_t kMaxSeq = std::numeric_limits<std::uint64_t>::max();

// Keys come from ListSigningKeys over a recording crypto box, so tests see every signature.
class ListAuthorTest : public testing::ListFixture {
 protected:
  // `keys` signs through the recording box while the author and the verifier share the fixture's
  // codec, so signCalls counts what the keys sign and not what the codec does.
  ListAuthorTest() : recording(std::make_shared<testing::RecordingCryptoBox>()), keys(recording), author(codec), verifier(codec) {}

  // The seed is n repeated 32 times. The same n gives the same key pair each time a block is
  // opened, so device 1 can sign in one block and be compared or used again in a later one.
  static Bytes seed(std::uint8_t n) { return Bytes(32, n); }

  // Device n of the fixture's numbering: key id idOf(n, 0xd0), derived from seed n.
  template <class Fn>
  auto asDevice(std::uint8_t n, Fn&& block) {
    // The block's result is passed back to the caller, but the key itself stops working once the
    // block returns.
    return keys.withDevice(seed(n), device(n).keyId, std::forward<Fn>(block));
  }
  // Recovery key n of `account`.
  template <class Fn>
  auto asRecovery(std::uint8_t account, std::uint8_t n, Fn&& block) {
    // Recovery seeds start at 200 to stay apart from the small device seeds: recovery key 1 uses
    // seed 201, device 1 uses seed 1. The account id goes in as well, because a recovery key is
    // opened for one account.
    return keys.withRecovery(seed(static_cast<std::uint8_t>(200 + n)), accountId(account), idOf(n, 0xe0),
                             std::forward<Fn>(block));
  }

  // Only the signing key comes from the open block. The box key and the 32-byte label commitment
  // are fixed by n, so entries built twice for the same device are equal.
  DeviceEntryKeys deviceEntry(const ListSigningKey& key, std::uint8_t n) {
    return DeviceEntryKeys{key, boxKey(n), filledBytes(32, n)};
  }
  // The offset of 150 keeps recovery box keys apart from the device box keys for the small numbers
  // used here.
  RecoveryEntryKeys recoveryEntry(const ListSigningKey& key, std::uint8_t n) {
    return RecoveryEntryKeys{key, boxKey(static_cast<std::uint8_t>(150 + n))};
  }

  // The two blocks are nested because a genesis carries a proof from the device key and one from
  // the recovery key, so both must be open when accountGenesis runs. The incarnation can be raised
  // to start the same account over.
  SignedVersion genesisOf(std::uint8_t account, std::uint8_t deviceN, std::uint32_t incarnation = 1) {
    return asDevice(deviceN, [&](const ListSigningKey& d) {
      return asRecovery(account, 0, [&](const ListSigningKey& r) {
        return author.accountGenesis(accountId(account), incarnation, spaceId(account), deviceEntry(d, deviceN),
                                     recoveryEntry(r, 0));
      });
    });
  }

  // Reads the signed bytes back, so assertions look at what was really written and not at what the
  // author was asked to write.
  Body bodyOf(const SignedVersion& version) { return codec.decode(version.body.view()); }
  ListBytes publicKeyOfDevice(std::uint8_t n) {
    return asDevice(n, [](const ListSigningKey& k) { return k.publicKey(); });
  }

  // Account n verified from an authored genesis, kept in `accounts`.
  VerifiedAccount startAccount(std::uint8_t n, std::uint32_t incarnation = 1) {
    // The account number doubles as the number of its first device: account 2 is started by device
    // 2. The chain is stored first and then looked up by id and incarnation, so incarnation 2 of
    // an account is found separately from incarnation 1.
    const SignedVersion version = genesisOf(n, n, incarnation);
    accounts.insert(verifier.genesisChain(version, std::nullopt));
    return accounts.get(accountId(n), incarnation)->latest();
  }
  VerifiedAccount extendAccount(const VerifiedAccount& prev, const SignedVersion& version) {
    // `prev` must belong to a chain already in `accounts`, that is, one begun by startAccount,
    // because the chain found here is dereferenced directly. The extended chain is then inserted
    // under the same id and incarnation, and its latest version is returned.
    const AccountChain* chain = accounts.get(prev.listId, prev.head.incarnation);
    accounts.insert(verifier.extendChain(*chain, version, std::nullopt));
    return accounts.get(prev.listId, prev.head.incarnation)->latest();
  }

  // Gives the message of an IllegalArgumentError, which separates the author's own refusals from
  // the codec's rule strings obtained through listErrorOf.
  std::optional<std::string> argumentFailure(const std::function<void()>& fn) {
    return failureOf<IllegalArgumentError>(fn);
  }

  // Held here as well as inside `keys`, so that a test can read the signature counter. It stands
  // before `keys` because members are initialised in declaration order.
  std::shared_ptr<testing::RecordingCryptoBox> recording;
  ListSigningKeys keys;
  RecipientListAuthor author;
  RecipientListVerifier verifier;
  // Account chains that verifyFamily and verifyAgent are given. An account has to be put here
  // before a family or agent list that refers to it is verified.
  AccountChains accounts;
};

// A first version has fixed header values: seq 1, a previous hash of 32 zero bytes and change code
// 1. The test checks them on the decoded body, then lets the verifier accept the version with no
// predecessor.
TEST_F(ListAuthorTest, AccountGenesisIsTheFirstVersionWithBothProofs) {
  const SignedVersion genesis = genesisOf(1, 1);
  const Body body = bodyOf(genesis);
  EXPECT_EQ(body.kind, ListKind::ACCOUNT);
  EXPECT_EQ(body.listId, accountId(1));
  EXPECT_EQ(body.seq, 1u);
  EXPECT_EQ(body.prevHash, ListBytes::zero(32));
  EXPECT_EQ(body.changeCode, 1);
  EXPECT_EQ(body.signerKind, SignerKind::DEVICE);
  EXPECT_EQ(body.signerKeyId, device(1).keyId);
  const auto& state = std::get<AccountState>(body.state);
  ASSERT_EQ(state.devices.size(), 1u);
  // The public key is derived again in a fresh block from the same seed, which works only because
  // key derivation is deterministic.
  EXPECT_EQ(state.devices[0].ed25519, publicKeyOfDevice(1));
  EXPECT_EQ(state.personalSpaceId, spaceId(1));
  EXPECT_FALSE(state.runnerPersonal.has_value());
  // Both proofs of possession must be in the evidence: the device and the recovery key each show
  // that their holder took part.
  EXPECT_TRUE(body.evidence.devicePop.has_value());
  EXPECT_TRUE(body.evidence.recoveryPop.has_value());

  const VerifiedAccount verified = verifier.verifyAccount(std::nullopt, genesis, std::nullopt);
  EXPECT_EQ(verified.state, state);
}

// Builds one chain from v0 to v5 in which each version is authored on the verified result of the
// one before. Skipping or swapping steps breaks the later ones, since the previous hash, the
// recovery key and the device count carry over.
TEST_F(ListAuthorTest, AccountChangesWrittenByTheAuthorVerify) {
  const VerifiedAccount v0 = verifier.verifyAccount(std::nullopt, genesisOf(1, 1), runner(1));

  // A device whose key id sorts before every other one goes first.
  const ListBytes earlyId = idOf(1, 0x10);
  // withDevice is called directly because asDevice would use the fixture's usual key id. Both keys
  // are open at once: the new device proves possession of its key while device 1 signs the
  // version.
  const SignedVersion added = keys.withDevice(seed(2), earlyId, [&](const ListSigningKey& newDevice) {
    return asDevice(1, [&](const ListSigningKey& signer) {
      return author.deviceAdd(v0, deviceEntry(newDevice, 2), signer);
    });
  });
  const VerifiedAccount v1 = verifier.verifyAccount(v0, added, runner(1));
  ASSERT_EQ(v1.state.devices.size(), 2u);
  // The added device comes first although it was added last, so the author places entries by key
  // id and doesn't append them.
  EXPECT_EQ(v1.state.devices[0].keyId, earlyId);
  EXPECT_EQ(v1.head.seq, 2u);

  // Recovery key 1 replaces recovery key 0 under a device signature. The removal at the end of
  // this test is signed by the new key, so it depends on this step.
  const SignedVersion recoverySet = asRecovery(1, 1, [&](const ListSigningKey& recovery) {
    return asDevice(1, [&](const ListSigningKey& signer) {
      return author.recoverySet(v1, recoveryEntry(recovery, 1), signer);
    });
  });
  const VerifiedAccount v2 = verifier.verifyAccount(v1, recoverySet, runner(1));
  EXPECT_EQ(v2.state.recovery.keyId, idOf(1, 0xe0));

  // The runner's proof is made on the runner's side and passed through unchecked.
  const RunnerPersonal entry = runnerPersonal(1);
  // The proof covers the account id, incarnation 1, the personal space and the entry, so these
  // must match the list that the entry is added to.
  const ListBytes proof = pop(runnerPair(1), runnerPersonalBinding(accountId(1), 1, spaceId(1), entry));
  const SignedVersion runnerSet = asDevice(1, [&](const ListSigningKey& signer) {
    return author.runnerPersonalSet(v2, entry, proof, signer);
  });
  const VerifiedAccount v3 = verifier.verifyAccount(v2, runnerSet, runner(1));
  EXPECT_EQ(v3.state.runnerPersonal, entry);
  EXPECT_EQ(bodyOf(runnerSet).evidence.runnerPersonalPop, proof);

  const VerifiedAccount v4 = verifier.verifyAccount(
      v3, asDevice(1, [&](const ListSigningKey& signer) { return author.runnerPersonalRemove(v3, signer); }),
      runner(1));
  EXPECT_FALSE(v4.state.runnerPersonal.has_value());

  // The new recovery key removes device 1.
  const SignedVersion removed = asRecovery(1, 1, [&](const ListSigningKey& signer) {
    return author.deviceRemove(v4, device(1).keyId, signer);
  });
  const VerifiedAccount v5 = verifier.verifyAccount(v4, removed, runner(1));
  ASSERT_EQ(v5.state.devices.size(), 1u);
  EXPECT_EQ(v5.state.devices[0].keyId, earlyId);
  // Removing the device leaves the recovery entry set in v2 untouched.
  EXPECT_EQ(v5.state.recovery, v2.state.recovery);
  // The genesis is seq 1 and five changes follow, so the head ends at 1 + 5 = 6.
  EXPECT_EQ(v5.head.seq, 6u);
}

// Separates the two layers of refusal. Wrong key kinds, wrong lengths and absent entries are
// argument errors from the author, while a resulting body that breaks a format rule gives a list
// error.
TEST_F(ListAuthorTest, AccountPreconditions) {
  const VerifiedAccount v0 = verifier.verifyAccount(std::nullopt, genesisOf(1, 1), std::nullopt);

  // A recovery key in the device slot: refused before anything is signed.
  const std::size_t signaturesBefore = recording->signCalls;
  asRecovery(1, 0, [&](const ListSigningKey& r) {
    EXPECT_EQ(argumentFailure([&] {
                author.accountGenesis(accountId(1), 1, spaceId(1), DeviceEntryKeys{r, boxKey(1), filledBytes(32, 1)},
                                      recoveryEntry(r, 0));
              }),
              "Failed requirement.");
  });
  EXPECT_EQ(recording->signCalls, signaturesBefore);

  asDevice(1, [&](const ListSigningKey& d) {
    asRecovery(1, 0, [&](const ListSigningKey& r) {
      // 31 bytes is one short of the required 32. The same entry is tried in accountGenesis and in
      // deviceAdd, since both accept a device entry.
      const DeviceEntryKeys shortLabel{d, boxKey(1), filledBytes(31, 1)};
      EXPECT_EQ(argumentFailure([&] { author.accountGenesis(accountId(1), 1, spaceId(1), shortLabel, recoveryEntry(r, 0)); }),
                "Failed requirement.");
      EXPECT_EQ(argumentFailure([&] { author.deviceAdd(v0, shortLabel, d); }), "Failed requirement.");
      // The author leaves an existing key id to the codec.
      EXPECT_EQ(listErrorOf([&] { author.deviceAdd(v0, deviceEntry(d, 1), d); }), "unsorted");
      // The device is on the list, so the author's own check passes; the resulting list of zero
      // devices is then refused by the count rule.
      EXPECT_EQ(listErrorOf([&] { author.deviceRemove(v0, device(1).keyId, d); }), "count_out_of_range");
      // Device 9 was never added. The author reports this itself, because removing nothing would
      // otherwise yield a change that changes nothing.
      EXPECT_EQ(argumentFailure([&] { author.deviceRemove(v0, device(9).keyId, d); }), "the device is not on the list");
      EXPECT_EQ(listErrorOf([&] {
                  author.accountGenesis(accountId(1), 0, spaceId(1), deviceEntry(d, 1), recoveryEntry(r, 0));
                }),
                "bad_incarnation");
      EXPECT_EQ(listErrorOf([&] {
                  author.accountGenesis(ListBytes::zero(16), 1, spaceId(1), deviceEntry(d, 1), recoveryEntry(r, 0));
                }),
                "zero_id");
    });
  });
}

// Uses hand-built verified values, which lets the test choose heads that a real chain could not
// reach in reasonable time. The author takes such a value as already verified and builds on its
// head.
TEST_F(ListAuthorTest, ChangesFollowThePreviousHeadAndStopAtTheLastSeq) {
  VerifiedAccount prev{accountId(1), Head{3, 7, filledBytes(32, 9)}, accountState({1})};
  const Body body =
      bodyOf(asDevice(1, [&](const ListSigningKey& signer) { return author.runnerPersonalRemove(prev, signer); }));
  // From a head at incarnation 3, seq 7, the next version has seq 7 + 1 = 8, keeps incarnation 3
  // and names the head's hash as its previous hash.
  EXPECT_EQ(body.seq, 8u);
  EXPECT_EQ(body.incarnation, 3u);
  EXPECT_EQ(body.prevHash, filledBytes(32, 9));
  EXPECT_EQ(body.changeCode, code(Change::RUNNER_PERSONAL_REMOVE));

  // With the head at the largest value there is no next number, so the three list kinds below must
  // fail with bad_seq instead of wrapping round.
  prev.head.seq = kMaxSeq;
  const VerifiedAgent agent{accountId(1), Head{1, kMaxSeq, filledBytes(32, 9)}, someHead(1, 1),
                            AgentState{{agentLink(1)}, {}}};
  const VerifiedFamily family{idOf(1, 0xc0), Head{1, kMaxSeq, filledBytes(32, 9)},
                              FamilyState{{member(1, someHead(1, 1))}, std::nullopt, {}}, {}};
  asDevice(1, [&](const ListSigningKey& d) {
    EXPECT_EQ(listErrorOf([&] { author.runnerPersonalRemove(prev, d); }), "bad_seq");
    EXPECT_EQ(listErrorOf([&] { author.linkAdd(agent, someHead(1, 1), agentLink(2), d); }), "bad_seq");
    EXPECT_EQ(listErrorOf([&] { author.runnerRemove(family, accountId(1), d); }), "bad_seq");
    // Preconditions are reported even though no sequence number is left.
    EXPECT_EQ(argumentFailure([&] { author.deviceRemove(prev, device(9).keyId, d); }), "the device is not on the list");
    EXPECT_EQ(argumentFailure([&] { author.memberRemove(family, accountId(9), accountId(1), d); }), "not a member");
  });
  asRecovery(1, 0, [&](const ListSigningKey& r) {
    // The agent's head has no sequence number left either, yet the wrong key kind is what gets
    // reported: the key check comes before the sequence check.
    EXPECT_EQ(argumentFailure([&] { author.linkAdd(agent, someHead(1, 1), agentLink(2), r); }), "Failed requirement.");
  });
}

// Walks one family from f0 to f6 through member, runner and reference changes. Each change is
// signed by device 1 on behalf of account 1 and verified against the chains in `accounts`.
TEST_F(ListAuthorTest, FamilyChangesWrittenByTheAuthorVerify) {
  // Both accounts are started before the family exists, because the verifier is handed `accounts`
  // at each family step and their heads are used as member references.
  const VerifiedAccount account1 = startAccount(1);
  const VerifiedAccount account2 = startAccount(2);
  const ListBytes familyId = idOf(1, 0xc0);
  auto byDevice1 = [&](auto&& fn) { return asDevice(1, fn); };

  const VerifiedFamily f0 = verifier.verifyFamily(
      std::nullopt, byDevice1([&](const ListSigningKey& d) {
        return author.familyGenesis(familyId, 1, {Member{accountId(1), account1.head}}, accountId(1), d);
      }),
      accounts);

  // Account 2 joins through an invitation whose key comes from the link secret.
  const ListBytes invitationId = idOf(5, 0x70);
  const Bytes linkSecret(32, 0x55);
  // The invitation key wraps the device block because the authorization needs its public key and
  // the acceptance needs its signature. Device 1 signs the authorization over the family's current
  // head; the invitation key signs the acceptance for account 2. Only the two signed records leave
  // the block.
  const auto [authorization, acceptance] = keys.withInvitation(linkSecret, invitationId, [&](const ListSigningKey& k) {
    const Authorization a = byDevice1([&](const ListSigningKey& d) {
      return author.authorization(InvitationIdentity{familyId, invitationId, k.publicKey()}, accountId(1), f0.head, d);
    });
    return std::make_pair(a, author.acceptance(familyId, invitationId, accountId(2), account2.head, k));
  });
  // The new member isn't passed separately: its account and head are taken from the acceptance, as
  // the member list checked below shows.
  const SignedVersion addVersion = byDevice1([&](const ListSigningKey& d) {
    return author.memberAdd(f0, authorization, acceptance, accountId(1), d);
  });
  const VerifiedFamily f1 = verifier.verifyFamily(f0, addVersion, accounts);
  EXPECT_EQ(f1.state.members, (std::vector<Member>{Member{accountId(1), account1.head}, Member{accountId(2), account2.head}}));
  const Evidence evidence = bodyOf(addVersion).evidence;
  EXPECT_EQ(evidence.authorization, authorization);
  EXPECT_EQ(evidence.acceptance, acceptance);
  EXPECT_EQ(evidence.signerAccount, accountId(1));

  // Account 1 gains a device; member 1 moves its own reference forward.
  const VerifiedAccount account1b = extendAccount(account1, keys.withDevice(seed(11), device(11).keyId, [&](const ListSigningKey& k) {
    return byDevice1([&](const ListSigningKey& d) { return author.deviceAdd(account1, deviceEntry(k, 11), d); });
  }));
  const VerifiedFamily f2 = verifier.verifyFamily(
      f1, byDevice1([&](const ListSigningKey& d) { return author.refUpdate(f1, accountId(1), account1b.head, d); }),
      accounts);
  // Only account 1's reference moves; account 2 keeps the head it joined with.
  EXPECT_EQ(f2.state.members, (std::vector<Member>{Member{accountId(1), account1b.head}, Member{accountId(2), account2.head}}));

  const RunnerEntry entry = runner(1);
  // This proof is bound to the family id and its incarnation, unlike the personal runner proof,
  // which is bound to an account and its space.
  const ListBytes runnerProof = pop(runnerPair(1), runnerBinding(familyId, 1, entry));
  const VerifiedFamily f3 = verifier.verifyFamily(
      f2, byDevice1([&](const ListSigningKey& d) { return author.runnerSet(f2, entry, runnerProof, accountId(1), d); }),
      accounts);
  EXPECT_EQ(f3.state.runner, entry);
  const VerifiedFamily f4 = verifier.verifyFamily(
      f3, byDevice1([&](const ListSigningKey& d) { return author.runnerRemove(f3, accountId(1), d); }), accounts);
  EXPECT_FALSE(f4.state.runner.has_value());

  // Account 2 starts over in incarnation 2; member 1 re-accepts it there.
  const VerifiedAccount account2again = startAccount(2, 2);
  const VerifiedFamily f5 = verifier.verifyFamily(
      f4, byDevice1([&](const ListSigningKey& d) {
        return author.memberReaccept(f4, accountId(2), account2again.head, accountId(1), d);
      }),
      accounts);
  EXPECT_EQ(f5.state.member(accountId(2))->refHead, account2again.head);

  const VerifiedFamily f6 = verifier.verifyFamily(
      f5, byDevice1([&](const ListSigningKey& d) { return author.memberRemove(f5, accountId(2), accountId(1), d); }),
      accounts);
  EXPECT_EQ(f6.state.members, (std::vector<Member>{Member{accountId(1), account1b.head}}));
  // Genesis, member add, reference update, runner set, runner remove, re-accept and member remove
  // make seven versions.
  EXPECT_EQ(f6.head.seq, 7u);

  // Account 2 has just been removed and account 3 never joined. Both count as absent, and all
  // three member operations give the same message.
  byDevice1([&](const ListSigningKey& d) {
    EXPECT_EQ(argumentFailure([&] { author.refUpdate(f6, accountId(2), account2again.head, d); }), "not a member");
    EXPECT_EQ(argumentFailure([&] { author.memberReaccept(f6, accountId(3), account2again.head, accountId(1), d); }),
              "not a member");
    EXPECT_EQ(argumentFailure([&] { author.memberRemove(f6, accountId(2), accountId(1), d); }), "not a member");
    return 0;
  });
}

// The input order is 3, 1, 2, so a genesis that merely copied its argument would fail here.
// PENDING references are allowed for members at this point.
TEST_F(ListAuthorTest, FamilyGenesisSortsMembersAndRefUpdateKeepsTheirOrder) {
  const std::vector<Member> members = {member(3, Head::PENDING), member(1, someHead(1, 1)), member(2, Head::PENDING)};
  const Body genesis = bodyOf(asDevice(1, [&](const ListSigningKey& d) {
    return author.familyGenesis(idOf(1, 0xc0), 2, members, accountId(1), d);
  }));
  const auto& state = std::get<FamilyState>(genesis.state);
  // The expected order is given by input index: index 1 is account 1, index 2 is account 2 and
  // index 0 is account 3.
  EXPECT_EQ(state.members, (std::vector<Member>{members[1], members[2], members[0]}));
  // A family genesis carries the signer's account and no other evidence.
  EXPECT_EQ(genesis.evidence, (Evidence{.signerAccount = accountId(1)}));

  // The decoded state is reused as if verified, with a made-up hash, since refUpdate needs only a
  // head and a state to build on.
  const VerifiedFamily prev{genesis.listId, Head{2, 1, filledBytes(32, 4)}, state, {}};
  // Account 2 is the middle member, so an update that removed the entry and appended it again
  // would show as a wrong order.
  const Body updated = bodyOf(asDevice(2, [&](const ListSigningKey& d) {
    return author.refUpdate(prev, accountId(2), someHead(1, 5), d);
  }));
  EXPECT_EQ(std::get<FamilyState>(updated.state).members,
            (std::vector<Member>{members[1], member(2, someHead(1, 5)), members[0]}));
}

// Builds an agent list from genesis through adding, widening and removing links, then checks which
// refusal wins when a call is wrong in two ways.
TEST_F(ListAuthorTest, AgentChangesWrittenByTheAuthorVerify) {
  const VerifiedAccount owner = startAccount(1);
  // Agent versions record the account head that the signer relies on. The owner's account doesn't
  // change during this test, so one head serves for all versions.
  const Head signerHead = owner.head;
  auto byDevice1 = [&](auto&& fn) { return asDevice(1, fn); };

  const VerifiedAgent a0 = verifier.verifyAgent(
      std::nullopt, byDevice1([&](const ListSigningKey& d) { return author.agentGenesis(accountId(1), 1, signerHead, agentLink(2), d); }),
      accounts);
  const VerifiedAgent a1 = verifier.verifyAgent(
      a0, byDevice1([&](const ListSigningKey& d) { return author.linkAdd(a0, signerHead, agentLink(1), d); }), accounts);
  // Link 1 is added after link 2 but sorts before it, so links follow their ids and not the order
  // of insertion.
  EXPECT_EQ(a1.state.links, (std::vector<AgentLink>{agentLink(1), agentLink(2)}));
  const std::int32_t both = AgentLink::SPACE_PERSONAL | AgentLink::SPACE_FAMILY;
  // The two space flags are combined with a bitwise or. The update is accepted because the result
  // differs from the link's present spaces.
  const VerifiedAgent a2 = verifier.verifyAgent(
      a1, byDevice1([&](const ListSigningKey& d) { return author.linkUpdate(a1, signerHead, agentLink(2).linkId, both, d); }),
      accounts);
  EXPECT_EQ(a2.state.link(agentLink(2).linkId)->spaces, both);
  const VerifiedAgent a3 = verifier.verifyAgent(
      a2, byDevice1([&](const ListSigningKey& d) { return author.linkRemove(a2, signerHead, agentLink(1).linkId, d); }),
      accounts);
  // What remains is link 2 as it stood in a2, including its widened spaces.
  EXPECT_EQ(a3.state.links, (std::vector<AgentLink>{a2.state.links[1]}));
  EXPECT_EQ(a3.signerHead, signerHead);

  const ListBytes unknown = agentLink(9).linkId;
  // A recovery key may not sign agent changes. With a fresh link the key kind is reported, but a
  // link already present or unknown is reported first, so the link checks run before the key
  // check.
  asRecovery(1, 0, [&](const ListSigningKey& r) {
    EXPECT_EQ(argumentFailure([&] { author.agentGenesis(accountId(1), 1, signerHead, agentLink(1), r); }),
              "Failed requirement.");
    EXPECT_EQ(argumentFailure([&] { author.linkAdd(a1, signerHead, agentLink(3), r); }), "Failed requirement.");
    EXPECT_EQ(argumentFailure([&] { author.linkAdd(a1, signerHead, agentLink(1), r); }),
              "the link is already on the list");
    EXPECT_EQ(argumentFailure([&] { author.linkUpdate(a1, signerHead, unknown, both, r); }),
              "no link whose spaces change");
    EXPECT_EQ(argumentFailure([&] { author.linkRemove(a1, signerHead, unknown, r); }), "the link is not on the list");
  });
  byDevice1([&](const ListSigningKey& d) {
    // Setting the spaces a link already has counts as no change and is refused with the same
    // message as an unknown link.
    EXPECT_EQ(argumentFailure([&] { author.linkUpdate(a1, signerHead, agentLink(1).linkId, agentLink(1).spaces, d); }),
              "no link whose spaces change");
    // Zero differs from the current value, so it passes the author's check for a change; the
    // format rule against empty spaces then refuses it.
    EXPECT_EQ(listErrorOf([&] { author.linkUpdate(a1, signerHead, agentLink(1).linkId, 0, d); }), "bad_flag");
    return 0;
  });
}

// Signs both invitation records and alters signed fields one at a time. Verification rebuilds the
// message from the record's fields, so an altered field no longer fits the old signature.
TEST_F(ListAuthorTest, InvitationRecordsVerifyOnlyAsSigned) {
  const InvitationIdentity invitation{idOf(1, 0xc0), idOf(5, 0x70), signingKey(70)};
  const Head authHead = someHead(1, 4);
  asRecovery(1, 0, [&](const ListSigningKey& r) {
    EXPECT_EQ(argumentFailure([&] { author.authorization(invitation, accountId(1), authHead, r); }),
              "Failed requirement.");
  });
  const Authorization signed_ = asDevice(1, [&](const ListSigningKey& d) {
    return author.authorization(invitation, accountId(1), authHead, d);
  });
  const ListBytes inviterKey = publicKeyOfDevice(1);
  EXPECT_EQ(signed_.inviterDeviceKeyId, device(1).keyId);
  EXPECT_TRUE(codec.verify(inviterKey, signed_.message(), signed_.signature));

  // Six changes, one for each field apart from the signature. For the head only seq moves, from 4
  // to 5, which is enough to alter the message. A new field in the record needs its own entry
  // here.
  const std::vector<std::function<void(Authorization&)>> changes = {
      [](Authorization& a) { a.familyId = idOf(2, 0xc0); },
      [](Authorization& a) { a.invitationId = idOf(6, 0x70); },
      [&](Authorization& a) { a.invitationKey = signingKey(71); },
      [&](Authorization& a) { a.inviterAccount = accountId(2); },
      [&](Authorization& a) { a.inviterDeviceKeyId = device(2).keyId; },
      [](Authorization& a) { a.authHead.seq = 5; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // Each round starts from a fresh copy, so a failure can be put down to a single field.
    Authorization changed = signed_;
    changes[i](changed);
    EXPECT_FALSE(codec.verify(inviterKey, changed.message(), changed.signature)) << "change " << i;
  }

  // The public key is returned together with the acceptance because the key object can't be used
  // after the block ends.
  const auto [acceptance, invitationKey] = keys.withInvitation(Bytes(32, 0x55), invitation.invitationId, [&](const ListSigningKey& k) {
    return std::make_pair(author.acceptance(invitation.familyId, invitation.invitationId, accountId(2), authHead, k),
                          k.publicKey());
  });
  EXPECT_TRUE(codec.verify(invitationKey, acceptance.message(), acceptance.signature));
  Acceptance other = acceptance;
  other.inviteeAccount = accountId(3);
  EXPECT_FALSE(codec.verify(invitationKey, other.message(), other.signature));
}

TEST_F(ListAuthorTest, AKeyUsedAfterItsBlockFailsAndWritesNothing) {
  const VerifiedAccount v0 = verifier.verifyAccount(std::nullopt, genesisOf(1, 1), std::nullopt);
  // Returning the key by value lets a copy outlive its block. The copy must fail as well, so
  // ending the block has to reach copies and not just the original.
  const ListSigningKey escaped = asDevice(1, [](const ListSigningKey& k) { return k; });
  EXPECT_EQ(failureOf<IllegalStateError>([&] { author.runnerPersonalRemove(v0, escaped); }),
            "signing key used after its block ended");
  // The recovery key is still open here and only the device key has expired. One expired key is
  // enough to make the whole genesis throw, so no signed version is returned.
  EXPECT_EQ(failureOf<IllegalStateError>([&] {
              asRecovery(1, 0, [&](const ListSigningKey& r) {
                return author.accountGenesis(accountId(1), 1, spaceId(1), deviceEntry(escaped, 1), recoveryEntry(r, 0));
              });
            }),
            "signing key used after its block ended");
}

}  // namespace
}  // namespace vorla::encryption::list_author_test
