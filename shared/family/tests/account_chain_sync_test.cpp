// One account list brought up to date from the stand-in, over a file keychain.
#include <gtest/gtest.h>

#include "shared/family/tests/chain_fixture.hpp"

namespace vorla::family::account_chain_sync_test {
namespace {

using namespace testing;

class AccountChainSyncTest : public ChainFixture {
 protected:
  // Sums the three list procedures, so zero means that heads, pages and appends were all left
  // alone.
  std::size_t calls() {
    std::size_t n = 0;
    for (const auto* procedure : {"list_heads", "list_page", "list_append"}) n += standIn.calls(procedure).size();
    return n;
  }
  // Gives no anchor, so only the versions already kept can serve as the starting point.
  ChainResult syncOwn() { return sync->syncAccount(accountId, ChainRequest{own, std::nullopt, std::nullopt, 1, false}); }
};

TEST_F(AccountChainSyncTest, UnanchoredAndConflictedListsAnswerWithoutTheServer) {
  // Nothing is kept yet and the request names no anchor, so there is nothing to verify served
  // versions from.
  EXPECT_EQ(syncOwn().sync, ListSync::UNANCHORED);
  AuthoredAccount account = authored(own);
  keep(own, account.versions);
  // The kept versions are valid in themselves; the mark alone must hold back the chain.
  writer->markConflict(accountId, *stored(own), ListWriter::ZERO_HASH());
  const ChainResult result = syncOwn();
  EXPECT_EQ(result.sync, ListSync::CONFLICT);
  EXPECT_EQ(result.chain, std::nullopt);
  // Covers both syncs above, the unanchored one and the conflicted one.
  EXPECT_EQ(calls(), 0u);
}

TEST_F(AccountChainSyncTest, NewerServedVersionsAreVerifiedNotedAndKept) {
  AuthoredAccount account = authored(own);
  // The account reaches seq 4 by growing and seq 5 by the recovery-signed add. With 1 to 3 kept,
  // exactly 4 and 5 are new here.
  account.grow(4);
  account.addDeviceByRecovery(9);
  keep(own, account.range(1, 3));
  standIn.seed(ListKind::ACCOUNT, own, 1, account.versions);
  // A second, higher incarnation is only reported through serverHasHigherIncarnation; the chain
  // that is returned and stored stays the first one, ending at seq 5.
  standIn.seed(ListKind::ACCOUNT, own, 2, account.range(1, 1));

  const ChainResult result = syncOwn();
  EXPECT_EQ(result.sync, ListSync::CURRENT);
  ASSERT_TRUE(result.chain.has_value());
  EXPECT_EQ(result.chain->latest().head, account.head(5));
  EXPECT_TRUE(result.serverHasHigherIncarnation);
  EXPECT_EQ(stored(own)->head, account.head(5));
  EXPECT_EQ(stored(own)->bodies, account.versions);

  const auto noted = notices->all(accountId);
  ASSERT_EQ(noted.size(), 2u);
  // Looked up by seq because the order of the notices is not part of what is checked. A notice
  // without a seq would land under 0 and leave 4 or 5 with empty fields.
  std::map<std::int64_t, RecipientNotice> bySeq;
  for (const auto& notice : noted) bySeq[notice.seq.value_or(0)] = notice;
  EXPECT_EQ(bySeq[4].change, NoticeChange::DEVICE_ADD);
  EXPECT_EQ(bySeq[4].subjectKeyId, model::uuidFromBytes(AuthoredAccount::keyId(4).view()));
  EXPECT_EQ(bySeq[4].subjectAccount, accountId);
  EXPECT_EQ(bySeq[4].signerKeyId, model::uuidFromBytes(AuthoredAccount::keyId(1).view()));
  EXPECT_FALSE(bySeq[4].signedWithRecovery);
  EXPECT_EQ(bySeq[5].subjectKeyId, model::uuidFromBytes(AuthoredAccount::keyId(9).view()));
  EXPECT_TRUE(bySeq[5].signedWithRecovery);
}

TEST_F(AccountChainSyncTest, AFirstSyncFromAnAnchorNotesNothing) {
  const ListBytes member(model::uuidToBytes("90000000-0000-4000-8000-000000000005"));
  AuthoredAccount account = authored(member);
  account.grow(3);
  standIn.grant(accountId, ListKind::ACCOUNT, member);
  standIn.seed(ListKind::ACCOUNT, member, 1, account.versions);
  // The anchor is seq 2 and the server holds 1 to 3, so the chain starts past the genesis and ends
  // at 3. Version 3 is newer than the anchor, yet it gives no notice because nothing was kept for
  // this list before.
  const ChainResult result =
      sync->syncAccount(accountId, ChainRequest{member, account.head(2), std::nullopt, 1, false});
  EXPECT_EQ(result.sync, ListSync::CURRENT);
  EXPECT_FALSE(result.chain->fromGenesis());
  EXPECT_EQ(stored(member)->head, account.head(3));
  EXPECT_TRUE(notices->all(accountId).empty());
}

TEST_F(AccountChainSyncTest, ALaggingServerGetsTheKeptVersionsBack) {
  AuthoredAccount account = authored(own);
  account.grow(3);
  keep(own, account.versions);
  // The server stops at 2 while 3 is kept here, so the sync sends version 3 back in a single
  // append and still answers CURRENT.
  standIn.seed(ListKind::ACCOUNT, own, 1, account.range(1, 2));
  const ChainResult result = syncOwn();
  EXPECT_EQ(result.sync, ListSync::CURRENT);
  EXPECT_EQ(result.chain->latest().head, account.head(3));
  const auto appended = standIn.calls("list_append");
  ASSERT_EQ(appended.size(), 1u);
  EXPECT_EQ(lists->headsUnlessDeparted(accountId, own)->at(1), account.head(3));

  // Healing refused: the chain stands, the list is still behind.
  standIn.dropNewest(ListKind::ACCOUNT, own, 1, 1);
  // With the newest version dropped again, the append is answered with 409. That must neither
  // throw nor count as a conflict, since the kept chain itself is still valid.
  standIn.script("list_append", [](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    return localservices::Reply{409, R"({"message":"list_head_changed"})"};
  });
  EXPECT_EQ(syncOwn().sync, ListSync::BEHIND);
}

TEST_F(AccountChainSyncTest, ForksRollbacksAndMissingAnchorsMarkTheListInConflict) {
  struct Case {
    const char* name;
    // Sets what the server holds for the case; conflict then names the hash the store must record
    // as the other side.
    std::function<void(AuthoredAccount&, AuthoredAccount&)> serve;
    std::function<ListBytes(AuthoredAccount&, AuthoredAccount&)> conflict;
  };
  // In the fork, served seq 3 differs from kept seq 3, but the recorded hash is that of the served
  // head, seq 4. In the rollback the server has only seq 1, below the first kept version. With
  // nothing served there is no head to name, so 32 zero bytes are recorded.
  const std::vector<Case> cases = {
      {"fork",
       [&](AuthoredAccount& kept, AuthoredAccount& rival) {
         standIn.seed(ListKind::ACCOUNT, own, 1, kept.range(1, 2));
         standIn.seed(ListKind::ACCOUNT, own, 1, rival.range(3, 4));
       },
       [](AuthoredAccount&, AuthoredAccount& rival) { return rival.head(4).hash; }},
      {"rollback",
       [&](AuthoredAccount&, AuthoredAccount& rival) { standIn.seed(ListKind::ACCOUNT, own, 1, rival.range(1, 1)); },
       [](AuthoredAccount&, AuthoredAccount& rival) { return rival.head(1).hash; }},
      {"gone", [&](AuthoredAccount&, AuthoredAccount&) {},
       [](AuthoredAccount&, AuthoredAccount&) { return ListBytes::zero(32); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standIn.replace(ListKind::ACCOUNT, own, 1, {});
    AuthoredAccount kept = authored(own);
    kept.grow(3);
    // The rival shares the genesis and the first device add, then adds other devices.
    AuthoredAccount rival = authored(own);
    rival.addDevice(2);
    rival.addDevice(7);
    rival.addDevice(8);
    store->forget(accountId);
    // Keeps only 2 and 3. The lagging server above could be healed because its head was among the
    // kept versions; here seq 1 is not.
    keep(own, kept.range(2, 3));
    c.serve(kept, rival);
    const ChainResult result = syncOwn();
    EXPECT_EQ(result.sync, ListSync::CONFLICT);
    EXPECT_EQ(stored(own)->status, StoredListStatus::CONFLICT);
    EXPECT_EQ(stored(own)->conflict, c.conflict(kept, rival));
    // A conflict never replaces the kept versions: the head stays at seq 3.
    EXPECT_EQ(stored(own)->head, kept.head(3));
  }
}

TEST_F(AccountChainSyncTest, AnAnchorTheServedVersionsLackIsAConflict) {
  const ListBytes member(model::uuidToBytes("90000000-0000-4000-8000-000000000006"));
  AuthoredAccount account = authored(member);
  account.grow(5);
  standIn.grant(accountId, ListKind::ACCOUNT, member);
  standIn.seed(ListKind::ACCOUNT, member, 1, account.versions);
  // The kept versions begin at 4, so an anchor at seq 2 can only be checked against what the
  // server serves.
  keep(member, account.range(4, 5));
  // The anchor claims seq 2 but with another hash: verification from it fails.
  const Head badAnchor{1, 2, ListBytes(Bytes(32, 3))};
  const ChainResult result = sync->syncAccount(accountId, ChainRequest{member, badAnchor, std::nullopt, 1, false});
  EXPECT_EQ(result.sync, ListSync::CONFLICT);
  EXPECT_EQ(stored(member)->status, StoredListStatus::CONFLICT);

  // No version at the anchor's seq at all.
  EXPECT_THROW(buildAccountChain(*sync, account.range(3, 5), account.head(2), false, std::nullopt),
               encryption::RecipientListException);
  try {
    // The check above proves only the exception type; this repeated call reads its error code.
    buildAccountChain(*sync, account.range(3, 5), account.head(2), false, std::nullopt);
  } catch (const encryption::RecipientListException& e) {
    EXPECT_EQ(e.error(), encryption::ListError::ANCHOR_MISMATCH);
  }
  // An empty range is the caller's mistake and raises a different type than a list that fails to
  // verify.
  EXPECT_THROW(buildAccountChain(*sync, {}, std::nullopt, true, std::nullopt), platform::IllegalArgumentError);
}

TEST_F(AccountChainSyncTest, AFormerMemberIsRebuiltFromWhatIsLeftAndNothingIsWritten) {
  const ListBytes member(model::uuidToBytes("90000000-0000-4000-8000-000000000007"));
  AuthoredAccount account = authored(member);
  account.grow(3);
  keep(member, account.range(1, 2));
  // The server still pages the versions but no longer names the heads to a former member.
  standIn.grant(accountId, ListKind::ACCOUNT, member);
  standIn.seed(ListKind::ACCOUNT, member, 1, account.versions);
  // Only the heads are refused; pages are still granted, so version 3 can be fetched beyond the
  // kept 1 and 2.
  standIn.script("list_heads", [](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    return localservices::Reply{403, R"({"message":"list_access_denied"})"};
  });
  // Compared after both syncs, so neither the rebuilt chain nor the conflict found below may reach
  // the store.
  const auto writes = store->writeCount();
  const ChainResult result = sync->syncAccount(accountId, ChainRequest{member, account.head(1), std::nullopt, 1, false});
  EXPECT_EQ(result.sync, ListSync::CURRENT);
  EXPECT_EQ(result.chain->latest().head, account.head(3));
  EXPECT_FALSE(result.serverHasHigherIncarnation);
  EXPECT_EQ(store->writeCount(), writes);

  // A served version that differs from a kept one at the same seq.
  AuthoredAccount rival = authored(member);
  // The rival's seq 2 adds device 7 where the kept seq 2 adds device 2. The conflict is returned
  // but not marked in the store.
  rival.addDevice(7);
  standIn.replace(ListKind::ACCOUNT, member, 1, rival.versions);
  EXPECT_EQ(sync->syncAccount(accountId, ChainRequest{member, account.head(1), std::nullopt, 1, false}).sync,
            ListSync::CONFLICT);
  EXPECT_EQ(store->writeCount(), writes);
}

}  // namespace
}  // namespace vorla::family::account_chain_sync_test
