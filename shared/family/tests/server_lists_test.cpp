// What the server holds against what the device keeps, over the procedures' stand-in.
#include <gtest/gtest.h>

#include "shared/family/tests/chain_fixture.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::family::server_lists_test {
namespace {

using namespace testing;
using encryption::Served;

class ServerListsTest : public ChainFixture {
 protected:
  std::vector<std::int64_t> pageAfters() {
    std::vector<std::int64_t> afters;
    for (const auto& call : standIn.calls("list_page")) afters.push_back(call.at("p_after_seq").get<std::int64_t>());
    return afters;
  }
  // Both ends of the range are inclusive and the head is the one at `to`. A `from` above 1 gives a
  // kept list that no longer reaches back to the genesis, which decides whether a lost server list
  // can be rebuilt from it.
  StoredList keptList(const AuthoredAccount& account, std::size_t from, std::size_t to) {
    return StoredList(ListKind::ACCOUNT, account.id, account.head(to), StoredListStatus::ANCHORED, std::nullopt,
                      account.range(from, to), std::nullopt);
  }
};

TEST_F(ServerListsTest, FetchPagesUntilTheServerHeadAndChecksEveryEntry) {
  AuthoredAccount account = authored(own);
  account.grow(7);
  standIn.seed(ListKind::ACCOUNT, own, 1, account.versions);
  standIn.pageSize(3);
  EXPECT_EQ(lists->fetch(accountId, ListKind::ACCOUNT, own, 1, 0), account.versions);
  // Each request continues after the last seq of the page before it: after 0 comes 1 to 3, after 3
  // comes 4 to 6, and after 6 the rest. The third page reaches the head, so no fourth request is
  // made.
  EXPECT_EQ(pageAfters(), (std::vector<std::int64_t>{0, 3, 6}));

  // A version of another incarnation, or at another position than its own seq.
  const ListBytes other(model::uuidToBytes("90000000-0000-4000-8000-000000000001"));
  standIn.grant(accountId, ListKind::ACCOUNT, other);
  standIn.seed(ListKind::ACCOUNT, other, 2, account.range(1, 2));
  standIn.seed(ListKind::ACCOUNT, other, 1, account.range(2, 3));
  for (std::uint32_t incarnation : {1u, 2u}) {
    // Caught by hand because the message is checked as well as the type. A fetch that returns
    // normally lands on ADD_FAILURE.
    try {
      lists->fetch(accountId, ListKind::ACCOUNT, other, incarnation, 0);
      ADD_FAILURE() << "incarnation " << incarnation;
    } catch (const ListProtocolException& e) {
      EXPECT_STREQ(e.what(), "Malformed recipient list reply");
    }
  }
}

TEST_F(ServerListsTest, FetchRefusesMoreThan4096Versions) {
  // Raw versions at seq 1..4097: fetch checks positions, not signatures.
  encryption::Body body = codec.decode(authored(own).versions.front().body.view());
  std::vector<SignedVersion> many;
  // Runs one past the limit, so that dropping a single version later lands exactly on it.
  for (std::uint64_t seq = 1; seq <= ServerLists::MAX_FETCHED + 1; ++seq) {
    body.seq = seq;
    // The body is reused from round to round, so these fields are set once and stay for every
    // later seq. Only seq 1 keeps the genesis form without a previous hash. The change and its
    // code are set together so that they agree.
    if (seq == 2) {
      body.prevHash = ListBytes(Bytes(32, 7));
      body.change = encryption::Change::DEVICE_ADD;
      body.changeCode = encryption::code(encryption::Change::DEVICE_ADD);
    }
    many.push_back(SignedVersion{ListBytes(encryption::RecipientListCodec::encodeRaw(body)), ListBytes(Bytes(64, 1))});
  }
  standIn.seed(ListKind::ACCOUNT, own, 1, many);
  EXPECT_THROW(lists->fetch(accountId, ListKind::ACCOUNT, own, 1, 0), ListProtocolException);
  // The limit is inclusive: 4097 versions are refused, the remaining 4096 are returned in full.
  standIn.dropNewest(ListKind::ACCOUNT, own, 1, 1);
  EXPECT_EQ(lists->fetch(accountId, ListKind::ACCOUNT, own, 1, 0).size(), ServerLists::MAX_FETCHED);
}

TEST_F(ServerListsTest, HeadsOfADepartedAccountAreNone) {
  const ListBytes stranger(model::uuidToBytes("90000000-0000-4000-8000-000000000009"));
  EXPECT_EQ(lists->headsUnlessDeparted(accountId, stranger), std::nullopt);
  EXPECT_TRUE(lists->headsUnlessDeparted(accountId, own).has_value());
  // A refusal is not in itself read as a departed account. This 403 reaches the caller as an
  // exception with its reason, so a denied call can't pass for an empty answer.
  standIn.script("list_heads", [](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    return localservices::Reply{403, R"({"message":"family_access_denied"})"};
  });
  try {
    lists->headsUnlessDeparted(accountId, own);
    ADD_FAILURE();
  } catch (const model::AccountRpcException& e) {
    EXPECT_EQ(e.reason(), "family_access_denied");
  }
}

TEST_F(ServerListsTest, ServedAndHealAgainstWhatIsKept) {
  AuthoredAccount account = authored(own);
  account.grow(5);
  // The server lost everything: kept from the genesis it can be re-appended whole.
  const StoredList fromGenesis = keptList(account, 1, 5);
  // The verdict comes from the arguments alone: no server head and nothing fetched, against a list
  // kept from seq 1.
  EXPECT_EQ(lists->served(fromGenesis, std::nullopt, {}), Served::BEHIND);
  EXPECT_TRUE(lists->heal(accountId, fromGenesis, std::nullopt));
  // One call per version. The count runs on through the whole test, so the later checks compare
  // against 5 and then 7.
  EXPECT_EQ(standIn.calls("list_append").size(), 5u);
  // With the same empty server, versions 3 to 5 can't be appended without 1 and 2 before them, so
  // this is a rollback and not a lag.
  EXPECT_EQ(lists->served(keptList(account, 3, 5), std::nullopt, {}), Served::ROLLBACK);

  // At the newest kept version: nothing to append.
  EXPECT_TRUE(lists->heal(accountId, fromGenesis, account.head(5)));
  EXPECT_EQ(standIn.calls("list_append").size(), 5u);

  // Lagging two behind: the two are appended again.
  standIn.dropNewest(ListKind::ACCOUNT, own, 1, 2);
  const auto fetched = lists->fetch(accountId, ListKind::ACCOUNT, own, 1, 0);
  EXPECT_EQ(lists->served(fromGenesis, account.head(3), fetched), Served::BEHIND);
  EXPECT_TRUE(lists->heal(accountId, fromGenesis, account.head(3)));
  EXPECT_EQ(standIn.calls("list_append").size(), 7u);

  // A server head the kept versions do not hold: no call at all.
  const Head unkept{1, 3, ListBytes(Bytes(32, 9))};
  // Seq 3 does lie within the kept versions, but the hash differs from the kept one. A head has to
  // match by hash too before anything is appended after it.
  EXPECT_FALSE(lists->heal(accountId, fromGenesis, unkept));
  EXPECT_EQ(standIn.calls("list_append").size(), 7u);
}

TEST_F(ServerListsTest, HealGivesUpWhenAnotherWriterMovedTheList) {
  AuthoredAccount account = authored(own);
  account.grow(3);
  standIn.seed(ListKind::ACCOUNT, own, 1, account.range(1, 2));
  // The server holds 1 and 2 and the device 1 to 3, so heal tries to append version 3. Either of
  // these answers means the list changed in between, which is reported as false and not thrown.
  for (const std::string reason : {"list_position_taken", "list_head_changed"}) {
    standIn.script("list_append", [reason](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
      return localservices::Reply{409, "{\"message\":\"" + reason + "\"}"};
    });
    EXPECT_FALSE(lists->heal(accountId, keptList(account, 1, 3), account.head(2))) << reason;
  }
  // Any other failure must not look like a lost race, so a plain server error is thrown.
  standIn.script("list_append", [](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    return localservices::Reply{500, R"({"message":"boom"})"};
  });
  EXPECT_THROW(lists->heal(accountId, keptList(account, 1, 3), account.head(2)), model::AccountRpcException);
}

TEST(ResumeSeq, OneBelowTheLowestKnownHead) {
  const auto at = [](std::uint64_t seq) { return std::optional<Head>(Head{1, seq, ListBytes(Bytes(32, 1))}); };
  // The lowest head present is 10, and 10 - 1 = 9. Paging after 9 starts with version 10, so the
  // lowest known head is itself fetched again. Absent heads are passed over.
  EXPECT_EQ(resumeSeq(at(12), std::nullopt, at(10)), 9u);
  EXPECT_EQ(resumeSeq(std::nullopt, std::nullopt, std::nullopt), 0u);
  // A head at 1 gives 1 - 1 = 0, the same start as with no head at all: from the genesis.
  EXPECT_EQ(resumeSeq(std::nullopt, at(1), std::nullopt), 0u);
  // One zero head is enough to refuse, even beside a valid one. Subtracting 1 from an unsigned 0
  // would wrap to the largest value.
  EXPECT_THROW(resumeSeq(at(4), at(0), std::nullopt), ListProtocolException);
}

TEST_F(ServerListsTest, AZeroSeqServerHeadIsMalformed) {
  AuthoredAccount account = authored(own);
  standIn.seed(ListKind::ACCOUNT, own, 1, account.versions);
  standIn.zeroHead(ListKind::ACCOUNT, own, 1);
  // Reading the heads lets the zero seq through. It is resumeSeq that rejects it, before a fetch
  // position is derived from it.
  const auto heads = lists->headsUnlessDeparted(accountId, own);
  ASSERT_TRUE(heads.has_value());
  EXPECT_THROW(resumeSeq(std::nullopt, std::nullopt, heads->at(1)), ListProtocolException);
}

}  // namespace
}  // namespace vorla::family::server_lists_test
