// Stored lists written from verified versions, conflicts, and member chains loaded for a family.
#include <gtest/gtest.h>

#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/lists/member_chains.hpp"
#include "shared/family/tests/chain_fixture.hpp"

namespace vorla::family::list_writer_test {
namespace {

using namespace testing;

class ListWriterTest : public ChainFixture {};

TEST_F(ListWriterTest, PersistKeepsTheNewestSixteenAndGenesisOnlyFromSeqOne) {
  AuthoredAccount account = authored(own);
  account.grow(20);
  writer->persist(accountId, ListKind::ACCOUNT, own, account.versions);
  auto kept = stored(own);
  ASSERT_TRUE(kept.has_value());
  // With 20 versions and 16 kept, the bodies start at 20 - 16 + 1 = 5. Version 1 is no longer
  // among them, so its hash has to survive in the separate genesis field.
  EXPECT_EQ(kept->bodies, account.range(5, 20));
  EXPECT_EQ(kept->head, account.head(20));
  EXPECT_EQ(kept->genesis, hashOf(account.versions.front()));
  EXPECT_EQ(kept->status, StoredListStatus::ANCHORED);

  // Another list whose first given version is at seq 2 records no genesis; a later write from
  // seq 2 keeps the genesis already stored.
  const ListBytes other(model::uuidToBytes("90000000-0000-4000-8000-000000000002"));
  AuthoredAccount second = authored(other);
  second.grow(4);
  writer->persist(accountId, ListKind::ACCOUNT, other, second.range(2, 3));
  EXPECT_EQ(stored(other)->genesis, std::nullopt);
  // This write contains seq 1, so the genesis becomes known although the list was first stored
  // without one.
  writer->persist(accountId, ListKind::ACCOUNT, other, second.range(1, 3));
  writer->persist(accountId, ListKind::ACCOUNT, other, second.range(2, 4));
  EXPECT_EQ(stored(other)->genesis, hashOf(second.versions.front()));
  // An empty set of versions is rejected with an exception instead of being stored.
  EXPECT_THROW(writer->persist(accountId, ListKind::ACCOUNT, other, {}), platform::IllegalArgumentError);
}

TEST_F(ListWriterTest, PersistSettlesQueuedVersionsUpToTheHead) {
  AuthoredAccount account = authored(own);
  account.grow(8);
  const ListBytes otherList(Bytes(16, 0x42));
  // Sequence numbers start at 1 while the versions vector starts at 0, hence the `seq - 1` when
  // picking the queued version.
  auto queue = [&](const std::string& op, const ListBytes& listId, std::uint32_t incarnation, std::size_t seq) {
    store->putPending(accountId, PendingListOperation{op, ListKind::ACCOUNT, listId, incarnation,
                                                      account.versions[seq - 1], platform::OrderedJson::object()});
  };
  queue("device_add", own, 1, 7);
  queue("device_remove", own, 1, 8);
  queue("recovery_set", own, 2, 6);
  queue("device_add", otherList, 1, 5);
  // The new head is incarnation 1, seq 7. Only the operation at seq 7 is settled: seq 8 lies
  // beyond the head, the recovery operation belongs to incarnation 2 even though its seq 6 is
  // lower, and the last one belongs to another list.
  writer->persist(accountId, ListKind::ACCOUNT, own, account.range(1, 7));
  std::vector<std::string> left;
  for (const auto& operation : store->pending(accountId)) left.push_back(operation.op);
  EXPECT_EQ(left, (std::vector<std::string>{"device_remove", "recovery_set", "device_add"}));
}

TEST_F(ListWriterTest, MarkConflictKeepsTheHeadAndNotesWhoseListItIs) {
  AuthoredAccount mine = authored(own);
  mine.grow(2);
  keep(own, mine.versions);
  writer->markConflict(accountId, *stored(own), ListWriter::ZERO_HASH());
  const auto conflicted = stored(own);
  EXPECT_EQ(conflicted->status, StoredListStatus::CONFLICT);
  EXPECT_EQ(conflicted->conflict, ListBytes::zero(32));
  EXPECT_EQ(conflicted->head, mine.head(2));

  // Distinct bytes make the id easy to recognize, and its order easy to check, in the notice text
  // expected below.
  const ListBytes family(Bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd,
                               0xee, 0xff});
  // This list is built in memory and handed over without being kept first; its only body is
  // borrowed from the account list.
  const StoredList familyList(ListKind::FAMILY, family, Head{3, 1, ListBytes(Bytes(32, 5))}, StoredListStatus::ANCHORED,
                              std::nullopt, {mine.versions.front()}, std::nullopt);
  writer->markConflict(accountId, familyList, ListBytes(Bytes(32, 6)));

  std::vector<std::pair<NoticeChange, std::string>> noted;
  for (const auto& notice : notices->all(accountId)) noted.emplace_back(notice.change, notice.id);
  // The key ends in the incarnation, not the seq: this list's head is at seq 2, yet the key ends
  // in 1. The family list, with head {3, 1}, likewise ends in 3.
  const std::string ownKey = "1:" + own.toText() + ":1";
  // The family notice is expected first although its conflict was marked second, so the order here
  // is not the order of marking.
  EXPECT_EQ(noted, (std::vector<std::pair<NoticeChange, std::string>>{
                       {NoticeChange::CONFLICT_FAMILY, "conflict_family:2:00112233445566778899aabbccddeeff:3"},
                       {NoticeChange::CONFLICT_PERSONAL, "conflict_personal:" + ownKey}}));

  // Without a notice store the list still goes into conflict.
  ListWriter quiet(store, codec, nullptr);
  const ListBytes member(model::uuidToBytes("90000000-0000-4000-8000-000000000003"));
  keep(member, authored(member).versions);
  quiet.markConflict(accountId, *stored(member), ListWriter::ZERO_HASH());
  EXPECT_EQ(stored(member)->status, StoredListStatus::CONFLICT);
  // Still the two notices from before: the writer without a notice store added none.
  EXPECT_EQ(notices->all(accountId).size(), 2u);
}

class MemberChainLoaderTest : public ChainFixture {
 protected:
  MemberChainLoaderTest() : loader(sync, codec) {}
  MemberChainLoader loader;
};

// A member whose head is still pending has no version to load, so the loader skips the heads
// request and reports no problem either.
TEST_F(MemberChainLoaderTest, PlaceholderHeadsAskNothing) {
  const encryption::FamilyState state{{encryption::Member{own, Head::PENDING}}, std::nullopt, {}};
  MemberChains collector;
  loader.loadMembers(accountId, state, std::nullopt, collector);
  EXPECT_TRUE(standIn.calls("list_heads").empty());
  EXPECT_TRUE(collector.problems.empty());
  EXPECT_NO_THROW(collector.requireClean());
}

TEST_F(MemberChainLoaderTest, MembersAreLoadedToTheirHeadAndAConflictIsAProblem) {
  const ListBytes member(model::uuidToBytes("90000000-0000-4000-8000-000000000004"));
  AuthoredAccount memberList = authored(member);
  memberList.grow(3);
  standIn.grant(accountId, ListKind::ACCOUNT, member);
  standIn.seed(ListKind::ACCOUNT, member, 1, memberList.versions);
  // The family names the member at seq 2 while the backend already has seq 3, so the chain must
  // offer the state at the named head and not just at the newest one.
  const encryption::FamilyState state{{encryption::Member{member, memberList.head(2)}}, std::nullopt, {}};

  MemberChains collector;
  loader.loadMembers(accountId, state, std::nullopt, collector);
  EXPECT_TRUE(collector.problems.empty());
  ASSERT_NE(collector.chains.get(member, 1), nullptr);
  EXPECT_TRUE(collector.chains.stateAt(member, memberList.head(2)).has_value());
  // Known with a state at its head: not fetched again.
  const auto pages = standIn.calls("list_page").size();
  loader.loadMembers(accountId, state, std::nullopt, collector);
  EXPECT_EQ(standIn.calls("list_page").size(), pages);

  // The member's stored list in conflict: the sync answers CONFLICT.
  writer->markConflict(accountId, *stored(member), ListWriter::ZERO_HASH());
  // A new collector is needed: the old one already holds a state at this head, so loading into it
  // would skip the sync and miss the conflict.
  MemberChains fresh;
  loader.loadMembers(accountId, state, std::nullopt, fresh);
  EXPECT_EQ(fresh.problems, (std::set<ListBytes>{member}));
  try {
    fresh.requireClean();
    ADD_FAILURE();
  } catch (const ListConflictException& e) {
    EXPECT_STREQ(e.what(), "Recipient list in conflict");
    // The exception reports the family space although the conflicted list is itself an account
    // list.
    EXPECT_EQ(e.space(), ListSpace::FAMILY);
  }
}

TEST_F(MemberChainLoaderTest, AnAddedMemberIsVerifiedFromGenesisAnUnchangedOneIsNot) {
  const ListBytes member(model::uuidToBytes("00000000-0000-4000-8000-00000000000e"));
  AuthoredAccount memberList = authored(member, 1, 4, 0xe1);
  memberList.grow(3);
  AuthoredAccount mine = authored(own);
  mine.grow(2);
  standIn.grant(accountId, ListKind::ACCOUNT, member);
  standIn.seed(ListKind::ACCOUNT, member, 1, memberList.versions);
  standIn.seed(ListKind::ACCOUNT, own, 1, mine.versions);
  const encryption::Member ownEntry{own, mine.head(2)};
  const encryption::Member memberEntry{member, memberList.head(2)};

  // Only the links and the state of the next version matter to the loader.
  encryption::Body body = codec.decode(mine.versions.front().body.view());
  body.kind = ListKind::FAMILY;
  body.listId = ListBytes(model::uuidToBytes("30000000-0000-4000-8000-00000000000f"));
  // Seq 2 and the previous hash link this version to the head at seq 1 in both family states
  // below.
  body.seq = 2;
  body.prevHash = ListBytes(Bytes(32, 8));
  body.change = encryption::Change::MEMBER_ADD;
  // Derived from the change just set, so the encoded code cannot disagree with it.
  body.changeCode = encryption::code(body.change);
  body.evidence = {};
  body.state = encryption::FamilyState{{memberEntry, ownEntry}, std::nullopt, {}};
  const SignedVersion next{ListBytes(encryption::RecipientListCodec::encodeRaw(body)), ListBytes(Bytes(64, 1))};
  const auto memberPages = [&] {
    // Gathers the starting points of the page requests for this member only, in call order;
    // requests for the own list are left out.
    std::vector<std::int64_t> afters;
    for (const auto& call : standIn.calls("list_page")) {
      if (call.at("p_list_id") == model::uuidFromBytes(member.view())) afters.push_back(call.at("p_after_seq"));
    }
    return afters;
  };

  const encryption::VerifiedFamily before{body.listId, Head{1, 1, body.prevHash},
                                          encryption::FamilyState{{ownEntry}, std::nullopt, {}}, {}};
  MemberChains added;
  loader.prepareChains(accountId, before, next, added);
  EXPECT_TRUE(added.problems.empty());
  EXPECT_TRUE(added.chains.get(member, 1)->fromGenesis());
  EXPECT_FALSE(added.chains.get(own, 1)->fromGenesis());
  // A single request starting after seq 0, so reading began at seq 1, the genesis.
  EXPECT_EQ(memberPages(), (std::vector<std::int64_t>{0}));

  // Already a member at the same head: no genesis demanded, the sync resumes at the head.
  store->forget(accountId);
  const encryption::VerifiedFamily withMember{body.listId, Head{1, 1, body.prevHash},
                                              encryption::FamilyState{{memberEntry, ownEntry}, std::nullopt, {}}, {}};
  // The earlier collector already has this member's chain from genesis and would hide whether a
  // resumed read is enough.
  MemberChains kept;
  loader.prepareChains(accountId, withMember, next, kept);
  EXPECT_FALSE(kept.chains.get(member, 1)->fromGenesis());
  // The 0 remains from the first pass, as calls accumulate. The new request starts after seq 1, so
  // the first version it can return is seq 2, the member's head.
  EXPECT_EQ(memberPages(), (std::vector<std::int64_t>{0, 1}));
}

}  // namespace
}  // namespace vorla::family::list_writer_test
