// To whom a space key may be sealed, against real verified account chains.
#include <gtest/gtest.h>

#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/family/lists/seal_permit.hpp"
#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/family/tests/chain_fixture.hpp"
#include "shared/family/tests/repo_fixture.hpp"

namespace vorla::family::seal_permit_test {
namespace {

using namespace testing;
using encryption::ListError;
using encryption::Recipient;
namespace target = seal_target;

// The repository's side of a check, over the real verifier.
class VerifierSealLists final : public ISealLists {
 public:
  // Keeps a reference only, so the verifier has to outlive this object. The fixture passes its own
  // verifier, which belongs to the base class and is destroyed after the members here.
  explicit VerifierSealLists(const encryption::RecipientListVerifier& verifier) : verifier_(verifier) {}
  encryption::VerifiedAccount verifyNextAccount(const OwnAccountView& own, const SignedVersion& version,
                                                const std::optional<encryption::RunnerEntry>& runner) const override {
    // A version can be checked only as the successor of a known one, so an account without a chain
    // is refused at once. Since the base is the chain's latest version, a version that is already
    // in the chain no longer fits.
    if (!own.chain) throw platform::IllegalArgumentError("own account list not anchored");
    return verifier_.verifyAccount(own.chain->latest(), version, runner);
  }
  const encryption::RecipientListVerifier& verifier() const override { return verifier_; }

 private:
  const encryption::RecipientListVerifier& verifier_;
};

class SealPermitTest : public ChainFixture {
 protected:
  // After this both accounts stand at version 2: mine lists devices 1 and 2, member lists devices
  // 4 and 5, each with a recovery key. familyView relies on that when it asks for head(2).
  SealPermitTest() : mine(authored(own)), member(authored(memberId, 1, 4, 0xe1)), sealLists(*verifier) {
    mine.addDevice(2);
    member.addDevice(5);
  }

  // The chain is taken at the time of the call, so a view made after mine has accepted a version
  // already includes it.
  OwnAccountView ownView(ListSync sync = ListSync::CURRENT) {
    return OwnAccountView{own, 1, sync, mine.chain(), false};
  }
  // Put together by hand, with a filler hash as the family's own head. That is enough for checks
  // against the current state; tests that verify a following family version use viewOf on an
  // AuthoredFamily instead.
  FamilyView familyView(ListSync sync = ListSync::CURRENT) {
    encryption::FamilyState state{{encryption::Member{own, mine.head(2)}, encryption::Member{memberId, member.head(2)}},
                                  std::nullopt, {}};
    FamilyView view;
    view.familyId = ListBytes(Bytes(16, 0x31));
    view.sync = sync;
    view.family = encryption::VerifiedFamily{view.familyId, Head{1, 2, ListBytes(Bytes(32, 4))}, state, {}};
    view.accounts = encryption::AccountChains({mine.chain(), member.chain()});
    return view;
  }
  // The key id depends only on n, while the box key comes from the account, so this also builds
  // recipients that the account does not list.
  Recipient device(AuthoredAccount& account, std::uint8_t n) {
    return Recipient{AuthoredAccount::keyId(n), Recipient::DEVICE, account.x25519(n)};
  }
  Recipient recovery(AuthoredAccount& account) {
    return Recipient{account.recoveryKeyId(), Recipient::RECOVERY, account.recoveryX25519()};
  }
  // Maps both exception types to their error. A refusal may carry no error and give nullopt; a
  // check that passes also returns nullopt but records a failure first, so the two cannot be
  // confused.
  template <class F>
  std::optional<ListError> unverified(F&& check) {
    try {
      check();
    } catch (const RecipientsUnverifiedException& e) {
      return e.error();
    } catch (const encryption::RecipientListException& e) {
      return e.error();
    }
    ADD_FAILURE() << "permitted";
    return std::nullopt;
  }
  SealPermit check(const SealTarget& sealTarget, std::optional<OwnAccountView> own,
                   std::optional<FamilyView> family = std::nullopt) {
    return SealPermit::check(sealTarget, own, family, sealLists);
  }

  // Stays above member, whose initializer uses it, because members are initialized in declaration
  // order.
  const ListBytes memberId{model::uuidToBytes("90000000-0000-4000-8000-000000000008")};
  AuthoredAccount mine;
  AuthoredAccount member;
  VerifierSealLists sealLists;
};

TEST_F(SealPermitTest, PersonalSpaceMayOmitOwnDevicesButAddNobody) {
  // Device 2 is listed but left out, and the permit contains exactly the two recipients that were
  // given.
  const auto permit = check(target::PersonalSpace{{device(mine, 1), recovery(mine)}}, ownView());
  EXPECT_EQ(permit.keyIds(), (std::set<ListBytes>{AuthoredAccount::keyId(1), mine.recoveryKeyId()}));
  // The member's device is genuine, but it is not in the own account's list, and for a personal
  // space only that list counts.
  EXPECT_EQ(unverified([&] { check(target::PersonalSpace{{device(mine, 1), device(member, 5), recovery(mine)}}, ownView()); }),
            ListError::SERVER_RECIPIENT_UNVERIFIED);
  EXPECT_EQ(unverified([&] { check(target::PersonalSpace{{device(mine, 1), device(mine, 2)}}, ownView()); }),
            ListError::RECOVERY_MISSING);
  // A family view that is not current does not stand in the way.
  EXPECT_NO_THROW(check(target::PersonalSpace{{device(mine, 2), recovery(mine)}}, ownView(), familyView(ListSync::BEHIND)));
}

TEST_F(SealPermitTest, ViewsThatAreNotCurrentRefuse) {
  const SealTarget personal = target::PersonalSpace{{recovery(mine)}};
  EXPECT_THROW(check(personal, std::nullopt), ListUnverifiedException);
  EXPECT_THROW(check(personal, ownView(ListSync::BEHIND)), ListUnverifiedException);
  // A conflict has its own exception type that names the affected list, while a missing view or
  // one that is behind gives ListUnverifiedException.
  try {
    check(personal, ownView(ListSync::CONFLICT));
    ADD_FAILURE();
  } catch (const ListConflictException& e) {
    EXPECT_EQ(e.space(), ListSpace::PERSONAL);
  }
  try {
    // No own view is passed, so the conflict reported here can come only from the family view.
    check(target::FamilySpace{{}, {}}, std::nullopt, familyView(ListSync::CONFLICT));
    ADD_FAILURE();
  } catch (const ListConflictException& e) {
    EXPECT_EQ(e.space(), ListSpace::FAMILY);
  }
  // A personal runner needs a current family view even with a current own view.
  EXPECT_THROW(check(target::PersonalRunner{device(mine, 1), mine.versions.back()}, ownView()), ListUnverifiedException);
  // Single recipients without the version that should prove them.
  for (const SealTarget& missing : std::vector<SealTarget>{target::NewRecovery{recovery(mine), std::nullopt},
                                                          target::FamilyRunner{device(mine, 1), std::nullopt},
                                                          target::PersonalRunner{device(mine, 1), std::nullopt}}) {
    // Both views are current, so only the missing version is left to refuse. The expected nullopt
    // means a refusal without a ListError; a permit would have failed inside unverified.
    EXPECT_EQ(unverified([&] { check(missing, ownView(), familyView()); }), std::nullopt);
  }
}

TEST_F(SealPermitTest, FamilySpaceRefusesAWithheldMembersDevice) {
  const std::vector<Recipient> readers{device(mine, 1), recovery(mine), device(member, 5), recovery(member)};
  // recipients() returns the readers in the order given, and a family space is decided without an
  // own view.
  EXPECT_EQ(check(target::FamilySpace{readers, {}}, std::nullopt, familyView()).recipients(), readers);
  // The same readers as above, now with the member held: being listed in the family no longer
  // helps, and the whole check is refused rather than the member's keys being left out.
  EXPECT_EQ(unverified([&] { check(target::FamilySpace{readers, {memberId}}, std::nullopt, familyView()); }),
            ListError::HELD_RECIPIENT_PRESENT);
  // Without the held member's readers, its recovery key need not be there.
  EXPECT_NO_THROW(check(target::FamilySpace{{device(mine, 1), recovery(mine)}, {memberId}}, std::nullopt, familyView()));
}

TEST_F(SealPermitTest, SelfMustMatchTheListedDevice) {
  EXPECT_EQ(check(target::Self{device(mine, 2), std::nullopt}, ownView()).keyIds().size(), 1u);
  // Each wrong recipient keeps the listed key id 2 and changes one thing, the box key or the kind,
  // so matching by id alone would let both through.
  Recipient otherKey = device(mine, 2);
  otherKey.publicKey = mine.x25519(9);
  Recipient otherKind = device(mine, 2);
  otherKind.kind = Recipient::RUNNER;
  for (const auto& wrong : {otherKey, otherKind}) {
    EXPECT_EQ(unverified([&] { check(target::Self{wrong, std::nullopt}, ownView()); }),
              ListError::SERVER_RECIPIENT_UNVERIFIED);
  }
  // A new version not yet committed proves the device it adds.
  AuthoredAccount next = authored(own);
  // A second copy of the own account repeats device 2 and then adds device 3, while mine stays at
  // version 2. This version follows mine's latest only because authoring the same steps again
  // gives the same versions.
  next.addDevice(2);
  const SignedVersion adds = next.addDevice(3);
  EXPECT_NO_THROW(check(target::Self{device(mine, 3), adds}, ownView()));
}

TEST_F(SealPermitTest, AnInviteeMustBeVerifiedFromGenesis) {
  // Neither an own nor a family view is passed: the invitee's own chain and the expected head are
  // the whole proof.
  const std::vector<Recipient> readers{device(member, 4), recovery(member)};
  EXPECT_EQ(check(target::Invitee{member.chain(), member.head(2), readers}, std::nullopt).recipients(), readers);
  // Anchoring starts from the latest version instead of the first. The head is the same and the
  // readers are unchanged, but the history back to genesis is absent, and that alone causes the
  // refusal.
  const AccountChain anchored = verifier->anchorChain(member.versions.back(), member.head(2));
  EXPECT_EQ(unverified([&] { check(target::Invitee{anchored, member.head(2), readers}, std::nullopt); }),
            ListError::ACCOUNT_STATE_UNKNOWN);
  // The chain is complete this time, but the expected head names version 9, while the chain ends
  // at 2.
  EXPECT_EQ(unverified([&] { check(target::Invitee{member.chain(), Head{1, 9, ListBytes(Bytes(32, 1))}, readers}, std::nullopt); }),
            ListError::ACCOUNT_STATE_UNKNOWN);
}

TEST_F(SealPermitTest, KeysComeOnlyFromThePermitAndSealToTheRecipient) {
  const auto permit = check(target::PersonalSpace{{device(mine, 1), recovery(mine)}}, ownView());
  ListBytes key = permit.publicKey(AuthoredAccount::keyId(1), Recipient::DEVICE);
  EXPECT_EQ(key, mine.x25519(1));
  // The lookup uses id and kind together: the id is permitted as a device, so asking for it as a
  // runner is refused.
  EXPECT_EQ(unverified([&] { permit.publicKey(AuthoredAccount::keyId(1), Recipient::RUNNER); }),
            ListError::SERVER_RECIPIENT_UNVERIFIED);

  encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
  const Bytes contentKey(32, 0x5a);
  const encryption::SpaceKeyEnvelopeContext context("20000000-0000-4000-8000-000000000001", 3,
                                                    model::uuidFromBytes(AuthoredAccount::keyId(1).view()),
                                                    encryption::SpaceKeyRecipientKind::DEVICE);
  // seal receives no public key. It finds the recipient through the context's key id and kind, and
  // opening with device 1's seed, 32 bytes of 0x01, shows that the permitted key was used.
  const Bytes envelope = permit.seal(envelopes, context, contentKey);
  EXPECT_EQ(envelopes.open(envelope, context, Bytes(32, 1)), contentKey);
  const encryption::SpaceKeyEnvelopeContext stranger("20000000-0000-4000-8000-000000000001", 3,
                                                     model::uuidFromBytes(AuthoredAccount::keyId(5).view()),
                                                     encryption::SpaceKeyRecipientKind::DEVICE);
  // Device 5 belongs to the member and is not in this permit, so no envelope is made for it.
  EXPECT_THROW(permit.seal(envelopes, stranger, contentKey), RecipientsUnverifiedException);
}

// The view a member holds of a family list verified up to its latest version.
FamilyView viewOf(const AuthoredFamily& family) {
  FamilyView view;
  view.familyId = family.id;
  view.sync = ListSync::CURRENT;
  view.family = family.current;
  view.accounts = family.accounts;
  return view;
}

TEST_F(SealPermitTest, AFamilyRunnerIsPermittedByTheNextVersionOnly) {
  AuthoredFamily family(crypto, ListBytes(Bytes(16, 0x31)), mine);
  // Taken before runnerSet, which moves family.current forward. The view has to end at the version
  // that next follows.
  const FamilyView before = viewOf(family);
  const SignedVersion next = family.runnerSet(mine, 1);
  // A reference into family.current, so it must not be used after the runnerRemove call below
  // changes that state. The runner recipient holds its own copies and stays usable.
  const encryption::RunnerEntry& entry = *family.current->state.runner;
  const Recipient runner{entry.enrollmentId, Recipient::RUNNER, entry.x25519};

  const SealPermit permit = check(target::FamilyRunner{runner, next}, std::nullopt, before);
  EXPECT_EQ(permit.recipients(), std::vector<Recipient>{runner});
  encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
  const Bytes contentKey(32, 0x6b);
  const encryption::SpaceKeyEnvelopeContext context("20000000-0000-4000-8000-000000000001", 2,
                                                    model::uuidFromBytes(entry.enrollmentId.view()),
                                                    encryption::SpaceKeyRecipientKind::RUNNER);
  // Runner n's box key has seed 0x40 + n.
  EXPECT_EQ(envelopes.open(permit.seal(envelopes, context, contentKey), context, Bytes(32, 0x41)), contentKey);

  // The version proves its own runner only.
  Recipient otherKey = runner;
  // The enrollment id is still right; only the box key differs from the one that next announces.
  otherKey.publicKey = mine.x25519(9);
  EXPECT_EQ(unverified([&] { check(target::FamilyRunner{otherKey, next}, std::nullopt, before); }),
            ListError::SERVER_RECIPIENT_UNVERIFIED);
  // Once the view has moved on to that version, replaying it proves nothing.
  EXPECT_ANY_THROW(check(target::FamilyRunner{runner, next}, std::nullopt, viewOf(family)));
  // A version removing the runner proves no runner.
  const FamilyView withRunner = viewOf(family);
  // withRunner was taken before the removal, so this version is its proper successor. It is
  // refused because no runner is left in it to match the recipient, not because it is out of
  // order.
  const SignedVersion removed = family.runnerRemove(mine);
  EXPECT_EQ(unverified([&] { check(target::FamilyRunner{runner, removed}, std::nullopt, withRunner); }),
            ListError::SERVER_RECIPIENT_UNVERIFIED);
}

TEST_F(SealPermitTest, APersonalRunnerIsPermittedByTheOwnListsNextVersionOnly) {
  AuthoredFamily family(crypto, ListBytes(Bytes(16, 0x31)), mine);
  family.runnerSet(mine, 1);
  // A copy rather than a reference, since it is needed again at the end, when the own list accepts
  // the version.
  const encryption::RunnerEntry familyRunner = *family.current->state.runner;
  // The personal entry names the family's runner by enrollment id but has its own recipient key id
  // and a box key from seed 0x77, so the recipient below uses these and not the family ones.
  const encryption::RunnerPersonal entry{familyRunner.enrollmentId, ListBytes(Bytes(16, 0x7a)),
                                         ListBytes(crypto->seedKeypair(Bytes(32, 0x77)).publicKey)};
  // The family runner vouches for its admission to the personal space.
  const auto runnerKey = crypto->signSeedKeypair(Bytes(32, 0x41));
  // The signature is made over a binding built from the account id, the personal space id and the
  // entry, with the family runner's signing key from seed 0x41. Changing the entry calls for a new
  // proof.
  const ListBytes proof(crypto->signDetached(
      encryption::runnerPersonalBinding(mine.id, 1, AuthoredAccount::personalSpaceId(), entry), runnerKey.secretKey));
  // Unlike runnerSet on the family, this leaves mine where it was until accept is called. That is
  // why ownView() below still ends before next, and a second version can be built on the same
  // base.
  const SignedVersion next = mine.runnerPersonalSet(entry, proof);
  const Recipient recipient{entry.recipientKeyId, Recipient::RUNNER, entry.x25519};

  const SealPermit permit = check(target::PersonalRunner{recipient, next}, ownView(), viewOf(family));
  EXPECT_EQ(permit.keyIds(), std::set<ListBytes>{entry.recipientKeyId});
  encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
  const Bytes contentKey(32, 0x6c);
  const encryption::SpaceKeyEnvelopeContext context("20000000-0000-4000-8000-000000000002", 1,
                                                    model::uuidFromBytes(entry.recipientKeyId.view()),
                                                    encryption::SpaceKeyRecipientKind::RUNNER);
  EXPECT_EQ(envelopes.open(permit.seal(envelopes, context, contentKey), context, Bytes(32, 0x77)), contentKey);

  // A proof the family runner did not sign fails the version.
  Bytes forged = proof.toByteArray();
  // Inverting one byte keeps the signature's length, so the version differs from next only in the
  // value of its proof.
  forged[0] ^= 0xff;
  EXPECT_ANY_THROW(check(target::PersonalRunner{recipient, mine.runnerPersonalSet(entry, ListBytes(forged))}, ownView(),
                         viewOf(family)));
  // Once the own list has committed the version, it proves nothing more.
  mine.accept(next, familyRunner);
  // ownView() now ends at next itself, so next is no longer a successor and the check that passed
  // above is refused.
  EXPECT_ANY_THROW(check(target::PersonalRunner{recipient, next}, ownView(), viewOf(family)));
}

}  // namespace
}  // namespace vorla::family::seal_permit_test
