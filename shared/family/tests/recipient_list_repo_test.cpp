// The repository's refreshes, the extension of the family list and the views caches, against
// the procedures' stand-in with lists signed by the list author.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "shared/account/status/recording_account_refresh.hpp"
#include "shared/family/tests/repo_fixture.hpp"

namespace vorla::family::recipient_list_repo_test {
namespace {

using namespace testing;

class RecipientListRepoTest : public RepoFixture {};

TEST_F(RecipientListRepoTest, NothingStoredAnswersWithoutTheServer) {
  const OwnAccountView own = repo->refreshAccount(accountId, std::nullopt);
  EXPECT_EQ(own.sync, ListSync::UNANCHORED);
  EXPECT_EQ(own.incarnation, 0u);
  EXPECT_EQ(own.accountId, this->own);
  EXPECT_EQ(repo->refreshFamily(accountId, familyId).sync, ListSync::UNANCHORED);
  // With nothing stored there is no head to compare, so both refreshes answer UNANCHORED without a
  // single list call.
  EXPECT_EQ(listCalls(), 0u);

  const int reads = counting->reads;
  EXPECT_THROW(repo->refreshAccount("not-an-account", std::nullopt), platform::IllegalArgumentError);
  EXPECT_EQ(counting->reads, reads) << "the id is converted before the store is read";
}

TEST_F(RecipientListRepoTest, ServerHeadsDecideWhetherAHigherIncarnationExists) {
  AuthoredFamily family = founded();
  keepFamily(family.versions);
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  FamilyView view = repo->refreshFamily(accountId, familyId);
  EXPECT_EQ(view.sync, ListSync::CURRENT);
  EXPECT_FALSE(view.serverHasHigherIncarnation);
  EXPECT_EQ(view.family->head, family.head(1));
  EXPECT_EQ(repo->storedFamilyRunner(accountId, familyId), std::nullopt);

  // The server now has incarnation 2 beside incarnation 1. The kept list is still the newest of
  // its own incarnation, so it stays CURRENT. The higher one is reported through the flag and not
  // adopted.
  AuthoredFamily restarted(crypto, familyId, me, 2);
  standIn.seed(ListKind::FAMILY, familyId, 2, restarted.versions);
  view = repo->refreshFamily(accountId, familyId);
  EXPECT_EQ(view.sync, ListSync::CURRENT);
  EXPECT_TRUE(view.serverHasHigherIncarnation);

  // Without any head on the server the kept genesis is appended again.
  standIn.grant(accountId, ListKind::FAMILY, otherId);
  AuthoredFamily other(crypto, otherId, me);
  listWriter->persist(accountId, ListKind::FAMILY, otherId, other.versions);
  view = repo->refreshFamily(accountId, otherId);
  EXPECT_FALSE(view.serverHasHigherIncarnation);
  EXPECT_EQ(view.sync, ListSync::CURRENT);
  // One append in the whole test: the refreshes of the first family found its head on the server
  // and sent nothing.
  EXPECT_EQ(standIn.calls("list_append").size(), 1u);
}

TEST_F(RecipientListRepoTest, ARollbackWithoutServerHeadIsMarkedWithZeroHashAndAnsweredLocallyAfter) {
  AuthoredFamily family = founded();
  family.runnerSet(me, 1);
  family.runnerRemove(me);
  // The store holds versions 2 and 3 without the genesis, and the family is not seeded on the
  // server. A kept genesis would be appended again, but a list already at head 3 with no head on
  // the server counts as rolled back.
  keepFamily(family.range(2, 3));

  FamilyView view = repo->refreshFamily(accountId, familyId);
  EXPECT_EQ(view.sync, ListSync::CONFLICT);
  EXPECT_EQ(view.family, std::nullopt);
  ASSERT_TRUE(storedFamily().has_value());
  EXPECT_EQ(storedFamily()->status, StoredListStatus::CONFLICT);
  // No served version contradicts the list, so there is no hash to record and 32 zero bytes take
  // its place. Head 3 is kept as it was.
  EXPECT_EQ(storedFamily()->conflict, ListBytes::zero(32));
  EXPECT_EQ(storedFamily()->head, family.head(3));

  // Once the store says CONFLICT, a refresh answers from it. The call count must not move, and the
  // view carries neither the family nor its accounts.
  const std::size_t before = listCalls();
  view = repo->refreshFamily(accountId, familyId);
  EXPECT_EQ(view.sync, ListSync::CONFLICT);
  EXPECT_EQ(view.accounts.size(), 0u);
  EXPECT_EQ(listCalls(), before);
  EXPECT_EQ(repo->storedFamilyRunner(accountId, familyId), std::nullopt);
}

TEST_F(RecipientListRepoTest, ServedVersionsExtendTheListWithTheirNotices) {
  AuthoredFamily family = founded();
  AuthoredAccount bea = member("50000000-0000-4000-8000-000000000005", 5);
  family.memberAdd(me, bea);
  family.runnerSet(me, 1);
  family.runnerSet(me, 2);
  me.addDevice(2);
  // Version 5 of the family refers to the own list at its head 2, which the store does not have
  // yet. The server must serve that version, or the reference update could not be verified.
  standIn.seed(ListKind::ACCOUNT, own, 1, {me.versions.back()});
  family.refUpdate(me);
  // The store keeps the genesis alone, so the refresh has to verify versions 2 to 5: member add,
  // runner set, runner replace and reference update.
  keepFamily(family.range(1, 1));
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);

  const FamilyView view = repo->refreshFamily(accountId, familyId);
  EXPECT_EQ(view.sync, ListSync::CURRENT);
  ASSERT_TRUE(view.family.has_value());
  EXPECT_EQ(view.family->head, family.head(5));
  EXPECT_EQ(storedFamily()->head, family.head(5));
  EXPECT_EQ(storedFamily()->bodies, family.versions);
  EXPECT_EQ(repo->storedFamilyRunner(accountId, familyId)->generation, 2u);

  std::map<std::int64_t, RecipientNotice> bySeq;
  // A notice without a sequence would land under 0. The size of 3 therefore also shows that there
  // is none, and in particular that extending a kept family adds no start notice.
  for (const auto& notice : familyNotices()) bySeq[notice.seq.value_or(0)] = notice;
  ASSERT_EQ(bySeq.size(), 3u);
  EXPECT_EQ(bySeq[2].change, NoticeChange::MEMBER_ADD);
  EXPECT_EQ(bySeq[2].subjectAccount, uuid(bea.id));
  EXPECT_EQ(bySeq[2].inviterAccount, accountId);
  EXPECT_EQ(bySeq[2].signerAccount, accountId);
  EXPECT_EQ(bySeq[2].signerKeyId, uuid(AuthoredAccount::keyId(1)));
  EXPECT_EQ(bySeq[3].change, NoticeChange::RUNNER_SET);
  EXPECT_EQ(bySeq[4].change, NoticeChange::RUNNER_REPLACE);
  // Replacing a runner concerns no member, so there is no subject account.
  EXPECT_EQ(bySeq[4].subjectAccount, std::nullopt);
  EXPECT_EQ(bySeq.count(5), 0u) << "a reference update is not news";

  // The window of the new head is kept: asking for it fetches nothing.
  const std::size_t pages = calls("list_page");
  repo->invitationWindows()->window(accountId, *storedFamily(), *view.family);
  EXPECT_EQ(calls("list_page"), pages);
}

TEST_F(RecipientListRepoTest, AFailingServedVersionMarksTheConflictWithTheLastFreshHash) {
  AuthoredFamily family = founded();
  AuthoredAccount bea = member("50000000-0000-4000-8000-000000000005", 5);
  family.memberAdd(me, bea);
  family.runnerSet(me, 1);
  // This breaks version 3, and the runner removal then becomes version 4. The served versions are
  // thus one good one, a broken one and one after it.
  family.breakLast();
  family.runnerRemove(me);
  keepFamily(family.range(1, 1));
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);

  const FamilyView view = repo->refreshFamily(accountId, familyId);
  EXPECT_EQ(view.sync, ListSync::CONFLICT);
  EXPECT_EQ(view.family, std::nullopt);
  EXPECT_TRUE(view.memberConflicts.empty());
  // Version 2 is sound, but it is not stored either: a failing run of versions leaves the head at
  // 1. The recorded hash is that of versions[3], the last one served, and not of the broken
  // versions[2].
  EXPECT_EQ(storedFamily()->head, family.head(1));
  EXPECT_EQ(storedFamily()->conflict, hashOf(family.versions[3]));
  // The member add in version 2 must not be announced, because its version was not taken over.
  for (const auto& notice : familyNotices()) EXPECT_EQ(notice.change, NoticeChange::CONFLICT_FAMILY) << notice.id;
}

TEST_F(RecipientListRepoTest, AMemberWhoseChainCannotBeLoadedIsAMemberConflictAndNothingIsStored) {
  AuthoredFamily family = founded();
  const ListBytes beaId(model::uuidToBytes("50000000-0000-4000-8000-000000000005"));
  AuthoredAccount bea(crypto, beaId, 1, 5, 0xe5);
  // The server holds another list under that id, which never reaches the head the family names.
  AuthoredAccount impostor(crypto, beaId, 1, 6, 0xe6);
  standIn.seed(ListKind::ACCOUNT, beaId, 1, impostor.versions);
  standIn.grant(accountId, ListKind::ACCOUNT, beaId);
  // The family names the head of the real Bea, so the list that the server holds under her id does
  // not fit.
  family.memberAdd(me, bea);
  keepFamily(family.range(1, 1));
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);

  const FamilyView view = repo->refreshFamily(accountId, familyId);
  // The conflict is in the view alone. The stored list stays ANCHORED at head 1 and the view still
  // shows that version, unlike a conflict of the family itself, which marks the store and hides
  // the family.
  EXPECT_EQ(view.sync, ListSync::CONFLICT);
  EXPECT_EQ(view.memberConflicts, std::set<ListBytes>{beaId});
  ASSERT_TRUE(view.family.has_value());
  EXPECT_EQ(view.family->head, family.head(1));
  EXPECT_EQ(storedFamily()->head, family.head(1));
  EXPECT_EQ(storedFamily()->status, StoredListStatus::ANCHORED);
  EXPECT_TRUE(familyNotices().empty());
}

class ViewsCacheTest : public RepoFixture {
 protected:
  void SetUp() override {
    AuthoredFamily family = founded();
    keepFamily(family.versions);
    standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  }
  // Counts requests for list heads as a measure of work. One computation may need several, so the
  // tests take the first count as a unit and compare with multiples of it.
  std::size_t computations() { return calls("list_heads"); }
};

TEST_F(ViewsCacheTest, ShownViewsAreComputedOncePerStoreGeneration) {
  const ListViews first = repo->shownViews(accountId);
  const std::size_t once = computations();
  ASSERT_GT(once, 0u);
  ASSERT_TRUE(first.second.has_value());
  EXPECT_EQ(first.second->sync, ListSync::CURRENT);
  EXPECT_EQ(first.first.sync, ListSync::CURRENT);
  EXPECT_EQ(repo->shownViews(accountId), first);
  EXPECT_EQ(computations(), once);

  // The lists themselves are untouched, but the write starts a new store generation, and the
  // cached views hold for one generation.
  listStore->putPending(accountId, PendingListOperation{"member_add", ListKind::FAMILY, familyId, 1, {},
                                                        platform::OrderedJson::object()});
  repo->shownViews(accountId);
  EXPECT_EQ(computations(), 2 * once);

  // Makes the cached views stale without any write to the store, so the next request computes a
  // third time.
  repo->refreshShownViews();
  repo->shownViews(accountId);
  EXPECT_EQ(computations(), 3 * once);

  account::RecordingAccountRefresh refresh;
  repo->followRefreshes(refresh);
  ASSERT_EQ(refresh.followers().size(), 1u);
  EXPECT_EQ(refresh.followers()[0].options.step, account::RefreshStep::ACCOUNT);
  EXPECT_EQ(refresh.followers()[0].options.kinds,
            (std::set<space::AuthorityEventKind>{space::AuthorityEventKind::LISTS, space::AuthorityEventKind::MEMBERSHIP}));
  // Runs the registered follower as a change of lists would. The cached views must be stale after
  // it, which brings the fourth computation.
  refresh.run(account::RefreshStep::ACCOUNT, accountId, account::refresh_cause::Changed{{space::AuthorityEventKind::LISTS}});
  repo->shownViews(accountId);
  EXPECT_EQ(computations(), 4 * once);
}

TEST_F(ViewsCacheTest, AnswersAreCopiesOfTheCachedViews) {
  ListViews first = repo->shownViews(accountId);
  // Copied before the answer is changed, so it still shows what the cache handed out.
  const ListViews kept = first;
  first.second->accounts = encryption::AccountChains();
  first.second->family.reset();
  EXPECT_EQ(repo->shownViews(accountId), kept);

  // Inside this block the calls to views() share one result. The insert changes the chains in
  // place and the assignment replaces them; neither may reach the answer of the second call.
  ListViews inContext = withSharedListViews([&] {
    ListViews views = repo->views(accountId);
    views.second->accounts.insert(me.chain());
    views.second->accounts = encryption::AccountChains();
    return repo->views(accountId);
  });
  EXPECT_EQ(inContext, kept);
}

TEST_F(ViewsCacheTest, TwoStoredFamiliesAreAFamilyConflict) {
  AuthoredFamily other(crypto, otherId, me);
  // SetUp already stored one family, so this makes two. verify must throw and not pick one of
  // them.
  listWriter->persist(accountId, ListKind::FAMILY, otherId, other.versions);
  try {
    repo->verify(accountId, false);
    ADD_FAILURE() << "two families verified";
  } catch (const ListConflictException& e) {
    EXPECT_EQ(e.space(), ListSpace::FAMILY);
  }
}

// Races threads: runs under ThreadSanitizer too.
using ViewsCacheThreads = ViewsCacheTest;

TEST_F(ViewsCacheThreads, RememberingNeverWaitsForABusyShownCache) {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  std::atomic<int> heads{0};
  standIn.script("list_heads", [&](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    // The first request alone is held up. Later ones return at once and get the usual answer, so
    // verify can finish while the reader is stuck.
    if (heads++ != 0) return std::nullopt;
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    return std::nullopt;
  });
  // Holds the shown cache's mutex while its computation waits for the server.
  std::thread reader([&] { repo->shownViews(accountId); });
  {
    std::unique_lock lock(mutex);
    // Waits until the reader is really inside its computation; otherwise verify could run before
    // the cache is busy and the test would show nothing. The predicate also covers a notification
    // sent before this wait.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return entered; }));
  }
  // The reader is released only after this call returns. If remembering the result waited for the
  // busy cache, neither thread could go on.
  const ListViews verified = repo->verify(accountId, true);
  EXPECT_EQ(verified.second->sync, ListSync::CURRENT);
  {
    // Set under the mutex, so the waiting script cannot check the flag and then sleep through the
    // notification.
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  reader.join();
  // Also orders the server threads' counting before the counter goes away.
  EXPECT_GE(heads.load(), 2);
}

}  // namespace
}  // namespace vorla::family::recipient_list_repo_test
