// Stored list queries, the kept record reader, forgetting and the notice operations.
#include <gtest/gtest.h>

#include "shared/family/tests/repo_fixture.hpp"

namespace vorla::family::recipient_list_queries_test {
namespace {

using namespace testing;

class RecipientListQueriesTest : public RepoFixture {
 protected:
  static constexpr const char* BEA = "50000000-0000-4000-8000-000000000005";
  static constexpr const char* OTHER_ACCOUNT = "60000000-0000-4000-8000-000000000006";
};

TEST_F(RecipientListQueriesTest, TheRecordReaderIsKeptUntilTheStoreIsWrittenOrAnotherAccountAsks) {
  AuthoredFamily family = founded();
  AuthoredAccount bea = member(BEA, 5);
  family.memberAdd(me, bea);
  keepFamily(family.versions);

  const encryption::RecordReader reader = repo->recordReader(accountId);
  EXPECT_EQ(reader.familyId, familyId);
  // Compared as sets, so the order in which the reader names its members is left open.
  EXPECT_EQ(std::set<ListBytes>(reader.members.begin(), reader.members.end()), (std::set<ListBytes>{own, bea.id}));
  // The counter is read after the first answer. From here an equal count means that the kept
  // reader was returned, and a higher one that it was worked out from the store again.
  const int reads = counting->reads;
  EXPECT_EQ(repo->recordReader(accountId), reader);
  EXPECT_EQ(counting->reads, reads) << "a kept reader reads nothing";

  // A pending operation changes no list, so the reader comes out the same. It is still a write to
  // the store, and any write makes the kept reader stale, which the growing read count shows.
  listStore->putPending(accountId, PendingListOperation{"member_add", ListKind::FAMILY, familyId, 1, {},
                                                        platform::OrderedJson::object()});
  EXPECT_EQ(repo->recordReader(accountId), reader);
  EXPECT_GT(counting->reads, reads);

  const int afterWrite = counting->reads;
  // Nothing is stored for this account, so it gets no family and no members. One reader is kept at
  // a time, so asking for this account pushes out the first one.
  EXPECT_EQ(repo->recordReader(OTHER_ACCOUNT), (encryption::RecordReader{std::nullopt, {}}));
  EXPECT_GT(counting->reads, afterWrite);
  const int afterOther = counting->reads;
  EXPECT_EQ(repo->recordReader(accountId), reader);
  EXPECT_GT(counting->reads, afterOther) << "the other account's reader replaced this one";
}

TEST_F(RecipientListQueriesTest, PlaceholderMembersAndTwoFamiliesReadNoOne) {
  AuthoredAccount bea(crypto, ListBytes(model::uuidToBytes(BEA)), 1, 5, 0xe5);
  // Bea is carried over into incarnation 2 but never reaccepts. She is therefore a placeholder,
  // and the reader names the family with the own account alone.
  AuthoredFamily restarted(crypto, familyId, me, 2, {bea.id});
  keepFamily(restarted.versions);
  EXPECT_EQ(repo->recordReader(accountId), (encryption::RecordReader{familyId, {own}}));

  AuthoredFamily other(crypto, otherId, me);
  // With two families stored the reader does not choose between them: it names no family and no
  // members, not even the own account.
  listWriter->persist(accountId, ListKind::FAMILY, otherId, other.versions);
  EXPECT_EQ(repo->recordReader(accountId), (encryption::RecordReader{std::nullopt, {}}));
}

TEST_F(RecipientListQueriesTest, OwnListQueriesLookAtTheStatusExceptTheIncarnation) {
  EXPECT_EQ(repo->storedOwnIncarnation(accountId), 0u);
  // Incarnation 3 differs both from the 0 that stands for nothing stored and from the usual 1, so
  // the value below can come only from this list.
  AuthoredAccount second(crypto, own, 3, 2, 0xe2);
  listWriter->persist(accountId, ListKind::ACCOUNT, own, second.versions);
  EXPECT_EQ(repo->ownHead(accountId), second.head(1));
  EXPECT_EQ(repo->storedOwnState(accountId), second.chain().latest().state);

  // The list stays in the store and just its status changes. Its incarnation can still be read,
  // while the head and the state are withheld because a list in conflict must not be built on.
  listWriter->markConflict(accountId, *listStore->latest(accountId, ListKind::ACCOUNT, own), ListWriter::ZERO_HASH());
  EXPECT_EQ(repo->storedOwnIncarnation(accountId), 3u);
  EXPECT_EQ(repo->ownHead(accountId), std::nullopt);
  EXPECT_EQ(repo->storedOwnState(accountId), std::nullopt);
  EXPECT_EQ(repo->familyGenesis(accountId, familyId, 1), std::nullopt);
}

TEST_F(RecipientListQueriesTest, DroppingAFamilyRemovesItsStartNoticesAndWindowsOnly) {
  AuthoredFamily family = founded();
  AuthoredFamily other(crypto, otherId, me);
  repo->adoptFamily(accountId, family.versions, family.accounts);
  // This notice is keyed by the text of the same family id. It shows that dropping removes the
  // start notice by its change and not whatever mentions the family.
  repo->note(accountId, NoticeChange::CLEARED, familyId.toText());
  ASSERT_EQ(familyNotices().size(), 2u);
  EXPECT_EQ(repo->familyGenesis(accountId, familyId, 1), hashOf(family.versions[0]));

  // Built by hand and never stored, since the window lookup just needs a list value. The window is
  // put in under the same id, incarnation and head, so the lookup after the drop can find it.
  const StoredList otherList(ListKind::FAMILY, otherId, other.head(1), StoredListStatus::ANCHORED, std::nullopt,
                             other.versions, std::nullopt);
  repo->invitationWindows()->store(WindowKey::of(otherId, 1, other.head(1)), *other.current);
  // Copied out before the drop, because storedFamily() is empty afterwards and the lookup below
  // still needs the list.
  const StoredList familyList = *storedFamily();

  repo->dropFamily(accountId, familyId);
  EXPECT_EQ(storedFamily(), std::nullopt);
  const auto left = familyNotices();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].change, NoticeChange::CLEARED);

  const std::size_t pages = calls("list_page");
  repo->invitationWindows()->window(accountId, otherList, *other.current);
  EXPECT_EQ(calls("list_page"), pages) << "another family's window stays";
  repo->invitationWindows()->window(accountId, familyList, *family.current);
  EXPECT_EQ(calls("list_page"), pages + 1) << "the dropped family's window is gone";
}

TEST_F(RecipientListQueriesTest, AnUndatedFamilyStartIsDatedFromTheBackendUntilSettled) {
  AuthoredFamily family = founded();
  repo->adoptFamily(accountId, family.versions, family.accounts);
  std::atomic<int> statusCalls{0};
  // The first status call fails with a 500; returning nullopt for later calls lets the server
  // answer them as usual. The counter is atomic because the script runs on server threads.
  standIn.script("family_status", [&](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    if (statusCalls++ == 0) return localservices::Reply{500, R"({"message":"down"})"};
    return std::nullopt;
  });
  standIn.family(accountId, {FAMILY_ID, "2023-11-14T22:13:20Z", {accountId}, {}});

  std::vector<RecipientNotice> read = repo->notices(accountId);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].observedAtMs, 0) << "a failing backend is swallowed";
  EXPECT_EQ(read[0].id, "2:" + std::string(FAMILY_ID) + ":1:1");

  // The failed attempt left the time at 0, so this read asks again. 2023-11-14T22:13:20Z is
  // 1700000000 seconds after the epoch, hence 1700000000000 ms. Once dated, the notice causes no
  // third call.
  read = repo->notices(accountId);
  EXPECT_EQ(read[0].observedAtMs, 1700000000000);
  EXPECT_EQ(statusCalls.load(), 2);
  repo->notices(accountId);
  EXPECT_EQ(statusCalls.load(), 2) << "settled";
}

TEST_F(RecipientListQueriesTest, ToastsComeThreeAtATimeOldestFirst) {
  for (int i = 0; i < 5; ++i) {
    // The clock moves on for each note, so the five have different times and oldest first is well
    // defined: k0 to k4.
    nowMs += 1000;
    repo->note(accountId, NoticeChange::CLEARED, "k" + std::to_string(i));
  }
  const auto [toasts, further] = repo->takeNoticeToasts(accountId);
  ASSERT_EQ(toasts.size(), 3u);
  EXPECT_EQ(toasts[0].id, "cleared:k0");
  EXPECT_EQ(toasts[2].id, "cleared:k2");
  EXPECT_EQ(further, 2);
  // The first take returned k0 to k2 and counted k3 and k4 as further. The second take is empty,
  // so those two are not held back for a later toast; they are found through notices().
  EXPECT_TRUE(repo->takeNoticeToasts(accountId).first.empty());
  repo->markNoticesSeen(accountId);
  for (const auto& notice : repo->notices(accountId)) EXPECT_TRUE(notice.seen);
}

TEST_F(RecipientListQueriesTest, WithoutANoticeStoreNoticesAreNoOps) {
  // A null notice store is allowed. The calls below must neither fail nor reach the fixture's own
  // notice store, which is checked at the end.
  RecipientListRepo quiet(listBackend, listStore, crypto, nullptr);
  quiet.note(accountId, NoticeChange::CLEARED, "k");
  quiet.putNotices(accountId, {listNotice(NoticeChange::CLEARED, "j")});
  EXPECT_TRUE(quiet.notices(accountId).empty());
  EXPECT_EQ(quiet.takeNoticeToasts(accountId), (std::pair<std::vector<RecipientNotice>, std::int32_t>{{}, 0}));
  EXPECT_TRUE(noticeStore->all(accountId).empty());
}

TEST_F(RecipientListQueriesTest, OnlyAFamilyGenesisAtIncarnationOneIsAStart) {
  AuthoredFamily family = founded();
  family.runnerSet(me, 1);
  AuthoredFamily restarted(crypto, familyId, me, 2);
  // Each of these three calls misses one condition: the first is version 2, the second is a
  // genesis at incarnation 2, and the third is the genesis of an account list.
  repo->noteFamilyStart(accountId, family.versions[1], false);
  repo->noteFamilyStart(accountId, restarted.versions[0], false);
  repo->noteFamilyStart(accountId, me.versions[0], false);
  EXPECT_TRUE(noticeStore->all(accountId).empty());
  repo->noteFamilyStart(accountId, family.versions[0], false);
  EXPECT_EQ(noticeStore->all(accountId).size(), 1u);
}

}  // namespace
}  // namespace vorla::family::recipient_list_queries_test
