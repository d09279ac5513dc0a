#include "shared/encryption/protocol/recipient_sets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/encryption/tests/list_fixtures.hpp"

namespace vorla::encryption::recipient_sets_test {
namespace {

using testing::filledBytes;
using testing::idOf;
using testing::listErrorOf;

ListBytes idStartingWith(std::uint8_t first) {
  platform::Bytes bytes(16, 0x11);
  bytes[0] = first;
  return ListBytes(bytes);
}

std::vector<Recipient> asList(const RecipientSet& set) { return {set.begin(), set.end()}; }

// Key id decides first, then kind, then public key. The later fields point the other way on
// purpose: key 5 under id 1 still sorts before key 1 under id 2. With id and kind equal, key 5
// comes after key 4.
TEST(RecipientTest, OrderEqualityHashAndText) {
  const Recipient a{idOf(1), Recipient::DEVICE, filledBytes(32, 5)};
  EXPECT_LT(a.compareTo(Recipient{idOf(2), Recipient::DEVICE, filledBytes(32, 1)}), 0);
  EXPECT_LT(a.compareTo(Recipient{idOf(1), Recipient::RUNNER, filledBytes(32, 1)}), 0);
  EXPECT_GT(a.compareTo(Recipient{idOf(1), Recipient::DEVICE, filledBytes(32, 4)}), 0);
  EXPECT_EQ(a.compareTo(a), 0);
  // Key ids compare unsigned.
  EXPECT_LT((Recipient{idStartingWith(0x7f), 1, {}}.compareTo(Recipient{idStartingWith(0x80), 1, {}})), 0);

  Recipient copy = a;
  copy.kind = Recipient::RECOVERY;
  EXPECT_NE(copy, a);
  // The expected value is 31 * (31 * h(keyId) + 1) + h(publicKey). It is computed in uint32_t
  // because unsigned overflow wraps, while signed overflow would be undefined behaviour.
  EXPECT_EQ(a.hashCode(), static_cast<std::int32_t>(
                              (31u * static_cast<std::uint32_t>(a.keyId.hashCode()) + 1u) * 31u +
                              static_cast<std::uint32_t>(a.publicKey.hashCode())));
  EXPECT_EQ(platform::toText(Recipient{ListBytes(platform::Bytes{0xab, 0x01}), 3, ListBytes(platform::Bytes{0x0f})}),
            "Recipient(keyId=ab01, kind=3, publicKey=0f)");
}

class RecipientSetsTest : public testing::ListFixture {
 protected:
  RecipientSetsTest() : verifier(codec) {}

  // Gives a reference into the body, so edits made through it must come before signing. std::get
  // throws if the body holds another kind of state.
  static AccountState& stateOf(Body& body) { return std::get<AccountState>(body.state); }

  // A verified chain of account n: genesis with device n, then one version per change.
  struct Chain {
    // bodies[i] is the content of versions[i], and the last pair is what the next change builds
    // on.
    std::vector<Body> bodies;
    std::vector<SignedVersion> versions;
    AccountChain chain;
  };
  Chain genesisChain(std::uint8_t account, std::uint8_t signer) {
    Body body = accountGenesis(account, signer);
    // Every account gets its own recovery key id, so that members do not collide by accident.
    stateOf(body).recovery.keyId = idOf(account, 0xe0);
    // Made after the key id was replaced, because the binding takes in the recovery entry and a
    // proof over the former id would not fit the body. Signing follows last, over the finished
    // body.
    body.evidence.recoveryPop =
        pop(recoveryPair(), recoveryBinding(body.listId, body.incarnation, stateOf(body).recovery));
    SignedVersion version = sign(body, signingPair(signer));
    AccountChain chain = verifier.genesisChain(version, std::nullopt);
    return Chain{{body}, {version}, chain};
  }
  // Two keys take part: device n proves possession with its own signing key, while signer signs
  // the version as a whole.
  void addDevice(Chain& chain, std::uint8_t n, std::uint8_t signer) {
    Body body = nextBody(chain.bodies.back(), chain.versions.back(), Change::DEVICE_ADD);
    auto& devices = stateOf(body).devices;
    devices.push_back(device(n));
    // push_back leaves the new device at the end, so sorting restores key id order whatever n is.
    std::sort(devices.begin(), devices.end(), [](const Device& a, const Device& b) { return a.keyId < b.keyId; });
    body.evidence.devicePop = pop(signingPair(n), deviceBinding(body.listId, body.incarnation, device(n)));
    push(chain, body, signer);
  }
  // If no entry equals device(n), the list stays as it was and a version is pushed all the same.
  void removeDevice(Chain& chain, std::uint8_t n, std::uint8_t signer) {
    Body body = nextBody(chain.bodies.back(), chain.versions.back(), Change::DEVICE_REMOVE);
    std::erase(stateOf(body).devices, device(n));
    push(chain, body, signer);
  }
  // The signer's key id goes in before signing so that the signature covers it. extendChain() runs
  // before the vectors grow: if it throws, bodies and versions still match the chain.
  void push(Chain& chain, Body body, std::uint8_t signer) {
    body.signerKeyId = device(signer).keyId;
    SignedVersion version = sign(body, signingPair(signer));
    chain.chain = verifier.extendChain(chain.chain, version, std::nullopt);
    chain.bodies.push_back(body);
    chain.versions.push_back(version);
  }
  Head headAt(const Chain& chain, std::size_t i) { return chain.chain.versions()[i].head; }

  Recipient deviceRecipient(std::uint8_t n) { return Recipient{device(n).keyId, Recipient::DEVICE, device(n).x25519}; }
  // The key id must match the one set in genesisChain(). The public key is the same for each
  // account, so the key id alone tells two recoveries apart.
  Recipient recoveryOf(std::uint8_t account) {
    return Recipient{idOf(account, 0xe0), Recipient::RECOVERY, recovery().x25519};
  }

  RecipientListVerifier verifier;
};

TEST_F(RecipientSetsTest, PersonalRecipientsAreSortedByKeyIdWithTheRecoveryAmongThem) {
  // Starts without devices, so the ids below are the whole list. They go in as 80, 01, 7f and come
  // out as 01, 02, 7f, 80 with the recovery second; a signed byte comparison would put 80 first.
  AccountState state = accountState({});
  for (std::uint8_t first : {0x80, 0x01, 0x7f}) {
    state.devices.push_back(Device{idStartingWith(first), boxKey(first), signingKey(first), filledBytes(32, 1)});
  }
  state.recovery.keyId = idStartingWith(0x02);
  std::vector<std::uint8_t> order;
  for (const Recipient& r : personalRecipients(state, std::nullopt)) order.push_back(r.keyId.view()[0]);
  EXPECT_EQ(order, (std::vector<std::uint8_t>{0x01, 0x02, 0x7f, 0x80}));

  // devices[1] is the entry starting with 0x01. The two entries differ in kind and the call still
  // fails, so a shared key id is enough for a duplicate.
  state.recovery.keyId = state.devices[1].keyId;
  EXPECT_EQ(listErrorOf([&] { personalRecipients(state, std::nullopt); }), "duplicate_recipient");
}

TEST_F(RecipientSetsTest, PersonalRunnerCountsOnlyForTheFamilysCurrentEnrollment) {
  AccountState state = accountState({1});
  // The account keeps this personal runner through the three calls below, and the family's runner
  // decides whether it counts. A different runner, or none, leaves it out without an error.
  state.runnerPersonal = runnerPersonal(1);
  const Recipient runnerRecipient{runnerPersonal(1).recipientKeyId, Recipient::RUNNER, runnerPersonal(1).x25519};
  const std::vector<Recipient> base = {deviceRecipient(1), Recipient{recovery().keyId, Recipient::RECOVERY, recovery().x25519}};

  std::vector<Recipient> withRunner = base;
  withRunner.push_back(runnerRecipient);
  std::sort(withRunner.begin(), withRunner.end());
  EXPECT_EQ(asList(personalRecipients(state, runner(1))), withRunner);
  EXPECT_EQ(asList(personalRecipients(state, runner(2))), base);
  EXPECT_EQ(asList(personalRecipients(state, std::nullopt)), base);
}

TEST_F(RecipientSetsTest, MemberRecipientsComeFromTheNewestStateOfTheReferencedChain) {
  Chain chain = genesisChain(1, 1);
  addDevice(chain, 2, 1);
  // Device 2 signs because device 1 is leaving. The versions now list devices {1}, {1, 2} and {2}.
  removeDevice(chain, 1, 2);
  AccountChains accounts({chain.chain});

  // The family still refers to the genesis: device 2 (added later) counts, device 1 (removed) not.
  const Member member{accountId(1), headAt(chain, 0)};
  EXPECT_EQ(asList(memberRecipients(member, accounts)), (std::vector<Recipient>{deviceRecipient(2), recoveryOf(1)}));

  // The chain of account 1 is loaded, so the empty result comes from the pending head and not from
  // a failed lookup.
  EXPECT_TRUE(memberRecipients(Member{accountId(1), Head::PENDING}, accounts).empty());

  Head unknown = headAt(chain, 1);
  unknown.hash = filledBytes(32, 3);
  EXPECT_EQ(listErrorOf([&] { memberRecipients(Member{accountId(1), unknown}, accounts); }), "account_state_unknown");
  Head otherIncarnation = headAt(chain, 1);
  otherIncarnation.incarnation = 2;
  EXPECT_EQ(listErrorOf([&] { memberRecipients(Member{accountId(1), otherIncarnation}, accounts); }),
            "account_state_unknown");
  EXPECT_EQ(listErrorOf([&] { memberRecipients(Member{accountId(2), headAt(chain, 0)}, accounts); }),
            "account_state_unknown");
}

TEST_F(RecipientSetsTest, FamilyRecipientsJoinMembersAndTheRunner) {
  const Chain one = genesisChain(1, 1);
  const Chain two = genesisChain(2, 2);
  AccountChains accounts({one.chain, two.chain});
  // Account 3 has no chain in accounts, but as a pending member it adds nothing and causes no
  // failure.
  FamilyState state{{Member{accountId(1), headAt(one, 0)}, Member{accountId(2), headAt(two, 0)},
                     Member{accountId(3), Head::PENDING}},
                    runner(1),
                    {}};
  std::vector<Recipient> expected = {deviceRecipient(1), deviceRecipient(2), recoveryOf(1), recoveryOf(2),
                                     Recipient{runner(1).enrollmentId, Recipient::RUNNER, runner(1).x25519}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(asList(familyRecipients(state, accounts)), expected);

  // A member whose reference is unknown fails before anything else is looked at.
  FamilyState unknownFirst = state;
  unknownFirst.members[0].refHead.hash = filledBytes(32, 9);
  EXPECT_EQ(listErrorOf([&] { familyRecipients(unknownFirst, accounts); }), "account_state_unknown");
}

TEST_F(RecipientSetsTest, ASharedDeviceFailsTheFamilyButNotTheHeldSet) {
  const Chain one = genesisChain(1, 1);
  const Chain two = genesisChain(2, 1);  // account 2 lists device 1 as well
  AccountChains accounts({one.chain, two.chain});
  const FamilyState state{{Member{accountId(1), headAt(one, 0)}, Member{accountId(2), headAt(two, 0)}}, std::nullopt, {}};
  EXPECT_EQ(listErrorOf([&] { familyRecipients(state, accounts); }), "duplicate_recipient");

  // Both accounts bring in the same device entry, which is folded into one here, while
  // familyRecipients() reports it as a duplicate.
  const RecipientSet held = heldRecipients(state, accounts, {accountId(1), accountId(2)});
  EXPECT_EQ(asList(held), (std::vector<Recipient>{deviceRecipient(1), recoveryOf(1), recoveryOf(2)}));
  EXPECT_EQ(asList(heldRecipients(state, accounts, {accountId(2)})),
            (std::vector<Recipient>{deviceRecipient(1), recoveryOf(2)}));
  EXPECT_TRUE(heldRecipients(state, accounts, {}).empty());
}

TEST_F(RecipientSetsTest, CheckServerSetReportsTheFirstFault) {
  const Recipient device1 = deviceRecipient(1);
  const Recipient device2 = deviceRecipient(2);
  const Recipient recovery1 = recoveryOf(1);
  const Recipient recovery2 = recoveryOf(2);
  const RecipientSet verified = {device1, device2, recovery1, recovery2};
  const RecipientSet held = {device2, recovery2};
  Recipient otherKey = device1;
  otherKey.publicKey = filledBytes(32, 1);
  Recipient sameIdOtherKey = recovery1;
  sameIdOtherKey.publicKey = filledBytes(32, 1);

  // The server's list is a vector because a set could not carry the repeated entries that some
  // cases need.
  struct Case {
    std::string name;
    std::vector<Recipient> server;
    RecipientSet verified;
    RecipientSet held;
    std::string expected;
  };
  // Verified minus held leaves device1 and recovery1, so a list without recovery1 fails, even an
  // empty one. With both recoveries held, or none verified, an empty list passes. In the fourth
  // case the first entry is already unverified, yet the later repeat of recovery1's key id is what
  // gets reported, so repeats are looked for across the whole list first.
  const std::vector<Case> cases = {
      {"accepted", {device1, recovery1}, verified, held, "<none>"},
      {"devices may be left out", {recovery1}, verified, held, "<none>"},
      {"a key id twice, both verified", {device1, recovery1, device1}, verified, held, "duplicate_recipient"},
      {"a repeated key id comes before an unverified key", {otherKey, recovery1, sameIdOtherKey}, verified, held,
       "duplicate_recipient"},
      {"a verified key id with another key", {otherKey, recovery1}, verified, held, "server_recipient_unverified"},
      {"a held member's device", {device1, recovery1, device2}, verified, held, "held_recipient_present"},
      {"no recovery", {device1}, verified, held, "recovery_missing"},
      {"empty, with a recovery that is not held", {}, verified, held, "recovery_missing"},
      {"empty, every recovery held", {}, verified, {recovery1, recovery2}, "<none>"},
      {"empty, no recovery", {}, {device1}, {}, "<none>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listErrorOf([&] { checkServerSet(c.server, c.verified, c.held); }), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vorla::encryption::recipient_sets_test
