// Commits of versions this device signed and adoptions of lists from elsewhere.
#include <gtest/gtest.h>

#include "shared/family/tests/repo_fixture.hpp"

namespace vorla::family::recipient_list_commits_test {
namespace {

using namespace testing;

class RecipientListCommitsTest : public RepoFixture {
 protected:
  static constexpr const char* BEA = "50000000-0000-4000-8000-000000000005";

  template <class F>
  std::string failure(F&& block) {
    try {
      block();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<none>";
  }
  // Works on a copy, so the caller's receipt stays as the backend gave it and can still be used
  // for the accepted commit later in the test.
  ListReceipt otherHash(ListReceipt receipt) {
    receipt.hash = ListBytes::zero(32);
    return receipt;
  }
};

TEST_F(RecipientListCommitsTest, AnAccountCommitStoresOnlyTheVersionTheReceiptNames) {
  founded();
  const OwnAccountView own = repo->refreshAccount(accountId, std::nullopt);
  ASSERT_EQ(own.sync, ListSync::CURRENT);
  // The new version is signed and appended on the server, but the store stays at head 1 until a
  // commit. The refused call below relies on that: the head it finds afterwards shows that nothing
  // was written.
  const SignedVersion& next = me.addDevice(2);
  const ListReceipt receipt = listBackend->append(accountId, next);

  EXPECT_EQ(failure([&] { repo->commitAccount(accountId, own, next, otherHash(receipt), std::nullopt); }),
            "the receipt names another version");
  EXPECT_EQ(listStore->latest(accountId, ListKind::ACCOUNT, this->own)->head, me.head(1));
  // A view made from the id alone holds no chain to extend, so even the right receipt is refused.
  // this->own is the fixture's list id; the local own is the view and hides it.
  EXPECT_EQ(failure([&] { repo->commitAccount(accountId, OwnAccountView{this->own}, next, receipt, std::nullopt); }),
            "own account list not anchored");

  // The same version and receipt as in the refused calls now pass, so a refusal uses nothing up
  // and a caller may try again.
  const OwnAccountView committed = repo->commitAccount(accountId, own, next, receipt, std::nullopt);
  EXPECT_EQ(committed.chain->latest().head, me.head(2));
  EXPECT_EQ(committed.sync, own.sync);
  EXPECT_EQ(listStore->latest(accountId, ListKind::ACCOUNT, this->own)->head, me.head(2));
}

TEST_F(RecipientListCommitsTest, AFamilyCommitReplacesOnlyTheFamily) {
  AuthoredFamily family = founded();
  // founded() leaves the family out of the store. Keeping it here and seeding the same versions on
  // the server is what lets the refresh return an anchored view to commit on.
  keepFamily(family.versions);
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  FamilyView view = repo->refreshFamily(accountId, familyId);
  // These two values are set by hand because the new version gives no cause for them. Finding them
  // in the committed view shows that the commit copies them from the view it was given and
  // replaces just the family chain.
  view.sync = ListSync::BEHIND;
  view.memberConflicts = {otherId};
  const SignedVersion& next = family.runnerSet(me, 1);
  const ListReceipt receipt = listBackend->append(accountId, next);

  EXPECT_EQ(failure([&] { repo->commitFamily(accountId, view, next, otherHash(receipt)); }),
            "the receipt names another version");
  EXPECT_EQ(storedFamily()->head, family.head(1));
  EXPECT_EQ(failure([&] { repo->commitFamily(accountId, FamilyView{familyId}, next, receipt); }),
            "family list not anchored");

  const FamilyView committed = repo->commitFamily(accountId, view, next, receipt);
  EXPECT_EQ(committed.sync, ListSync::BEHIND);
  EXPECT_EQ(committed.memberConflicts, view.memberConflicts);
  EXPECT_EQ(committed.accounts, view.accounts);
  EXPECT_EQ(committed.family->head, family.head(2));
  EXPECT_EQ(storedFamily()->head, family.head(2));
}

TEST_F(RecipientListCommitsTest, AdoptingAnAccountList) {
  // Bea's versions form a list of their own under another id. The refusal must come before the
  // write, so the store is then asked for bea.id and must have nothing.
  AuthoredAccount bea(crypto, ListBytes(model::uuidToBytes(BEA)), 1, 5, 0xe5);
  EXPECT_EQ(failure([&] { repo->adoptAccount(accountId, bea.versions, std::nullopt); }), "another account's list");
  EXPECT_EQ(listStore->latest(accountId, ListKind::ACCOUNT, bea.id), std::nullopt);
  // An empty list fails as a missing element, not with the message about another account.
  EXPECT_THROW(repo->adoptAccount(accountId, {}, std::nullopt), platform::NoSuchElementError);

  // Nothing has been stored at this point, since this test does not call founded(). Adoption
  // therefore starts from an empty store and takes both versions at once, ending at head 2.
  me.addDevice(2);
  const OwnAccountView adopted = repo->adoptAccount(accountId, me.versions, std::nullopt);
  EXPECT_EQ(adopted.sync, ListSync::CURRENT);
  EXPECT_FALSE(adopted.serverHasHigherIncarnation);
  EXPECT_EQ(adopted.incarnation, 1u);
  EXPECT_EQ(listStore->latest(accountId, ListKind::ACCOUNT, own)->head, me.head(2));
}

TEST_F(RecipientListCommitsTest, AdoptingFromTheServerNeedsTheExpectedGenesis) {
  AuthoredFamily family = founded();
  family.runnerSet(me, 1);
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  // Caught by hand instead of with EXPECT_THROW because the space of the conflict matters as well
  // as its type.
  try {
    repo->adoptFamilyFromServer(accountId, familyId, 1, std::nullopt);
    ADD_FAILURE() << "adopted without an expected genesis";
  } catch (const ListConflictException& e) {
    EXPECT_EQ(e.space(), ListSpace::FAMILY);
  }
  // The hash of versions[1] belongs to the same family but to its second version. It is refused
  // like no hash at all, and the store is still empty afterwards; the hash of versions[0] is what
  // passes below.
  EXPECT_THROW(repo->adoptFamilyFromServer(accountId, familyId, 1, hashOf(family.versions[1])), ListConflictException);
  EXPECT_EQ(storedFamily(), std::nullopt);

  const FamilyView view = repo->adoptFamilyFromServer(accountId, familyId, 1, hashOf(family.versions[0]));
  EXPECT_EQ(view.sync, ListSync::CURRENT);
  EXPECT_EQ(storedFamily()->head, family.head(2));
  // The served list has two versions, yet adoption leaves one notice. The runner set in version 2
  // is taken over as part of the list and not announced as news.
  const auto started = familyNotices();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].change, NoticeChange::FAMILY_STARTED);
  EXPECT_EQ(started[0].observedAtMs, nowMs.load()) << "seen happening by its expected genesis";
  EXPECT_EQ(started[0].subjectAccount, accountId);
}

TEST_F(RecipientListCommitsTest, TheGenesisHashComesFromTheStoreElseFromTheServer) {
  AuthoredFamily family = founded();
  family.runnerSet(me, 1);
  family.runnerRemove(me);
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  // Sequences count from 1, so range(2, 3) keeps versions[1] and versions[2]. The store then knows
  // head 3 but no genesis hash, while the server still has the whole list.
  keepFamily(family.range(2, 3));
  const FamilyView view{familyId, ListSync::CURRENT, family.current, family.accounts, false, {}};
  EXPECT_EQ(storedFamily()->genesis, std::nullopt);

  EXPECT_EQ(repo->ensureFamilyGenesis(accountId, view), hashOf(family.versions[0]));
  EXPECT_EQ(storedFamily()->genesis, hashOf(family.versions[0]));
  EXPECT_EQ(storedFamily()->head, family.head(3));
  // The first call fetched the hash and wrote it beside head 3 without moving that head. The page
  // count is taken here to show that the second call is answered from the store.
  const std::size_t pages = calls("list_page");
  EXPECT_EQ(repo->ensureFamilyGenesis(accountId, view), hashOf(family.versions[0]));
  EXPECT_EQ(calls("list_page"), pages);
  EXPECT_EQ(failure([&] { repo->ensureFamilyGenesis(accountId, FamilyView{familyId}); }), "family list not anchored");
}

TEST_F(RecipientListCommitsTest, AReacceptAfterARestartIsNotedAsRestarted) {
  standIn.seed(ListKind::ACCOUNT, own, 1, me.versions);
  AuthoredAccount bea = member(BEA, 5);
  standIn.grant(accountId, ListKind::FAMILY, familyId);
  // This family begins at incarnation 2 with the own account carried over, and the reaccept below
  // becomes its version 2. The notice id accordingly ends in 2, and there is no start notice,
  // because that needs incarnation 1.
  AuthoredFamily family(crypto, familyId, bea, 2, {own});
  family.memberReaccept(bea, me);
  standIn.seed(ListKind::FAMILY, familyId, 2, family.versions);
  const OwnAccountView ownView{own, 1, ListSync::CURRENT, me.chain(), false};

  const FamilyView view = repo->adoptFamilyForMember(accountId, familyId, ownView);
  EXPECT_EQ(view.sync, ListSync::CURRENT);
  EXPECT_EQ(storedFamily(2)->head, family.head(2));
  const auto noted = familyNotices();
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_EQ(noted[0].id, "family_restarted:" + familyId.toText() + ":2");
  EXPECT_EQ(noted[0].change, NoticeChange::FAMILY_RESTARTED);
}

TEST_F(RecipientListCommitsTest, AMemberAdoptsWithoutReacceptNoticeAndNeedsItsOwnReference) {
  AuthoredFamily family = founded();
  family.runnerSet(me, 1);
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  const OwnAccountView ownView{own, 1, ListSync::CURRENT, me.chain(), false};

  // This view claims incarnation 2 of the own list, while the family refers to incarnation 1. The
  // mismatch is refused even though the chain inside the view is the same.
  const OwnAccountView newer{own, 2, ListSync::CURRENT, me.chain(), false};
  EXPECT_THROW(repo->requireOwnRef(accountId, *family.current, newer), ListUnverifiedException);
  EXPECT_EQ(failure([&] { repo->adoptFamilyForMember(accountId, familyId, OwnAccountView{own}); }),
            "own account list not anchored");

  // No expected genesis is passed on this path, so the start notice carries time 0. Adoption from
  // the server with a matching hash dates it with the current time instead.
  const FamilyView view = repo->adoptFamilyForMember(accountId, familyId, ownView);
  EXPECT_EQ(view.family->head, family.head(2));
  const auto noted = familyNotices();
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_EQ(noted[0].change, NoticeChange::FAMILY_STARTED);
  EXPECT_EQ(noted[0].observedAtMs, 0) << "not seen happening";
}

TEST_F(RecipientListCommitsTest, AnInviteeAdoptsTheFamilyThatAddedIt) {
  standIn.seed(ListKind::ACCOUNT, own, 1, me.versions);
  keepOwn();
  AuthoredAccount bea = member(BEA, 5);
  standIn.grant(accountId, ListKind::FAMILY, familyId);
  AuthoredFamily family(crypto, familyId, bea);
  family.memberAdd(bea, me);
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  const ListBytes acceptance = encryption::RecipientListCodec::acceptanceBytes(*family.acceptance);
  const ListBytes authorization = encryption::RecipientListCodec::authorizationBytes(*family.lastAuthorization);

  // The authorization bytes are passed where the acceptance is looked for. Finding no match is an
  // ordinary answer, nullopt and no exception, and it leaves the store empty.
  EXPECT_EQ(repo->adoptFamilyByInvitation(accountId, familyId, authorization), std::nullopt);
  EXPECT_EQ(storedFamily(), std::nullopt);
  EXPECT_FALSE(repo->hasMemberAdd(accountId, familyId, authorization)) << "nothing verified is stored yet";

  const auto view = repo->adoptFamilyByInvitation(accountId, familyId, acceptance);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->family->head, family.head(2));
  // Keyed by change because two notices arise and their order is not what is tested.
  // FAMILY_STARTED is checked with count, since operator[] would insert the key it looks for.
  std::map<NoticeChange, RecipientNotice> byChange;
  for (const auto& notice : familyNotices()) byChange[notice.change] = notice;
  EXPECT_EQ(byChange[NoticeChange::FAMILY_ADOPTED].id, "family_adopted:" + familyId.toText() + ":1");
  EXPECT_EQ(byChange[NoticeChange::FAMILY_ADOPTED].signerAccount, uuid(bea.id));
  EXPECT_EQ(byChange.count(NoticeChange::FAMILY_STARTED), 1u);

  // The roles are reversed here: adoption matched the acceptance, while this query matches the
  // authorization of the stored member add. Passing the acceptance finds nothing.
  EXPECT_TRUE(repo->hasMemberAdd(accountId, familyId, authorization));
  EXPECT_FALSE(repo->hasMemberAdd(accountId, familyId, acceptance));
}

}  // namespace
}  // namespace vorla::family::recipient_list_commits_test
