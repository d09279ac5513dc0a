// The list state a record was signed under, from stored lists and hash-linked server runs.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/keychain/memory_keychain.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/family/lists/list_record_states.hpp"
#include "shared/family/tests/chain_fixture.hpp"

namespace vorla::family::list_record_states_test {
namespace {

using namespace testing;

class ListRecordStatesTest : public ChainFixture {
 protected:
  ListRecordStatesTest()
      : refreshes(std::make_shared<RecordReadRefreshes>([this](const std::string& account) {
          // Counted before the sync, so a refresh that throws still counts.
          ++refreshed;
          const ChainResult result = sync->syncAccount(account, ChainRequest{own, std::nullopt, std::nullopt, 1, false});
          return ListViews{OwnAccountView{own, 1, result.sync, result.chain, false}, FamilyView{}};
        })),
        states(store, codec, std::make_shared<encryption::SpaceRecordSignature>(crypto), lists, refreshes) {}

  // A run of versions that decode and hash-link but carry no valid signature: enough for
  // everything that reads links and states.
  std::vector<SignedVersion> rawRun(ListKind kind, const ListBytes& listId, std::size_t count,
                                    const std::function<encryption::ListState(std::uint64_t)>& stateAt) {
    // A decoded genesis serves as the template, so fields not set below already hold values that
    // encode. The one body is reused for the whole run: the change set for the second version
    // stays in place for the later ones.
    encryption::Body body = codec.decode(authored(own).versions.front().body.view());
    body.kind = kind;
    body.listId = listId;
    std::vector<SignedVersion> run;
    for (std::uint64_t seq = 1; seq <= count; ++seq) {
      body.seq = seq;
      body.state = stateAt(seq);
      if (seq > 1) {
        // The hash is taken over the finished previous version, so the versions have to be built
        // in order.
        body.prevHash = codec.hash(run.back());
        body.change = kind == ListKind::FAMILY ? encryption::Change::REF_UPDATE : encryption::Change::DEVICE_ADD;
        body.changeCode = encryption::code(body.change);
      } else if (kind == ListKind::FAMILY) {
        body.evidence = {};
      }
      run.push_back(SignedVersion{ListBytes(encryption::RecipientListCodec::encodeRaw(body)), ListBytes(Bytes(64, 1))});
    }
    return run;
  }
  Head headOf(const SignedVersion& version) { return codec.head(codec.decode(version.body.view()), version); }

  int refreshed = 0;
  std::shared_ptr<RecordReadRefreshes> refreshes;
  ListRecordStates states;
};

TEST_F(ListRecordStatesTest, StoredHeadsAnswerAndNewerHeadsRefreshOnce) {
  AuthoredAccount account = authored(own);
  account.grow(5);
  keep(own, account.range(1, 3));
  const auto at = [&](const Head& head) { return states.stateAt(accountId, ListKind::ACCOUNT, own, head, 0); };
  EXPECT_EQ(at(account.head(2)), encryption::ListState(account.chain().versions()[1].state));
  // Position 2 is kept, so a head there with another hash or another incarnation is answered empty
  // from the store, without a refresh.
  EXPECT_EQ(at(Head{1, 2, ListBytes(Bytes(32, 1))}), std::nullopt);
  EXPECT_EQ(at(Head{0, 2, account.head(2).hash}), std::nullopt);
  EXPECT_EQ(refreshed, 0);

  standIn.seed(ListKind::ACCOUNT, own, 1, account.versions);
  EXPECT_EQ(at(account.head(5)), encryption::ListState(account.chain().latest().state));
  EXPECT_EQ(refreshed, 1);
  // Beyond everything the server holds: the refresh for this fetch already ran.
  EXPECT_EQ(at(Head{1, 6, ListBytes(Bytes(32, 1))}), std::nullopt);
  EXPECT_EQ(refreshed, 1);
}

TEST_F(ListRecordStatesTest, HeadsUpTo4096BeforeTheKeptVersionsAreFetchedAndLinked) {
  const auto accountState = [&](std::uint64_t) { return encryption::ListState(authored(own).chain().latest().state); };
  // Built once and shared, since rawRun asks for a state for each of the 4114 versions and would
  // otherwise author an account each time.
  const encryption::ListState state = accountState(0);
  const auto run = rawRun(ListKind::ACCOUNT, own, 4098 + 16, [&](std::uint64_t) { return state; });
  const ListBytes other(model::uuidToBytes("90000000-0000-4000-8000-00000000000a"));
  // The server lags at 4096; one list keeps from 4097, the other from 4098.
  standIn.seed(ListKind::ACCOUNT, own, 1, {run.begin(), run.begin() + 4096});
  keep(own, {run.begin() + 4096, run.begin() + 4096 + 16});
  keep(other, {run.begin() + 4097, run.begin() + 4097 + 16});

  // run[0] is version 1. Seen from 4097 it lies 4096 versions back, just within reach; seen from
  // 4098 it lies 4097 back, one too many.
  EXPECT_EQ(states.stateAt(accountId, ListKind::ACCOUNT, own, headOf(run[0]), 0), state);
  // The count must not move for the second list, which shows that the distance is checked before a
  // page is fetched.
  const auto pages = standIn.calls("list_page").size();
  EXPECT_EQ(states.stateAt(accountId, ListKind::ACCOUNT, other, headOf(run[0]), 0), std::nullopt);
  EXPECT_EQ(standIn.calls("list_page").size(), pages);
  // A head whose hash the run does not carry.
  EXPECT_EQ(states.stateAt(accountId, ListKind::ACCOUNT, own, Head{1, 2, ListBytes(Bytes(32, 3))}, 0), std::nullopt);
}

TEST_F(ListRecordStatesTest, ADepartedMemberInsideAndOutsideItsPeriod) {
  const ListBytes member(model::uuidToBytes("00000000-0000-4000-8000-00000000000b"));
  AuthoredAccount memberList = authored(member);
  memberList.grow(3);
  standIn.grant(accountId, ListKind::ACCOUNT, member);
  standIn.seed(ListKind::ACCOUNT, member, 1, memberList.versions);
  AuthoredAccount mine = authored(own);
  const ListBytes familyId(model::uuidToBytes("30000000-0000-4000-8000-00000000000c"));
  // The family referred to the member at its second head, then let it go.
  const auto family = rawRun(ListKind::FAMILY, familyId, 2, [&](std::uint64_t seq) {
    encryption::FamilyState state;
    state.members.push_back(encryption::Member{member, memberList.head(2)});
    state.members.push_back(encryption::Member{own, mine.head(1)});
    if (seq == 2) state.members.erase(state.members.begin());
    return encryption::ListState(state);
  });
  writer->persist(accountId, ListKind::FAMILY, familyId, family);

  // The test never keeps the member's list locally, so this state comes from the server. Head 2 is
  // the last one the family referred to and lies inside the period; head 3 is on the server as
  // well and still gets no answer.
  EXPECT_EQ(states.departedStateAt(accountId, member, memberList.head(2)), memberList.chain().versions()[1].state);
  EXPECT_EQ(states.departedStateAt(accountId, member, memberList.head(3)), std::nullopt);
  EXPECT_EQ(states.departedStateAt(accountId, member, Head{1, 0, memberList.head(2).hash}), std::nullopt);

  // With a second family stored nobody's periods can be told.
  const ListBytes secondFamily(model::uuidToBytes("30000000-0000-4000-8000-00000000000d"));
  writer->persist(accountId, ListKind::FAMILY, secondFamily, rawRun(ListKind::FAMILY, secondFamily, 1, [&](std::uint64_t) {
                    return encryption::ListState(encryption::FamilyState{{encryption::Member{own, mine.head(1)}}, std::nullopt, {}});
                  }));
  // A new instance, so that nothing the first one remembered can answer for the same head.
  ListRecordStates fresh(store, codec, std::make_shared<encryption::SpaceRecordSignature>(crypto), lists, refreshes);
  EXPECT_EQ(fresh.departedStateAt(accountId, member, memberList.head(2)), std::nullopt);
}

TEST_F(ListRecordStatesTest, AFullCacheStartsAgainEmpty) {
  // An in-memory keychain: 513 stored-list reads of a file keychain take long under the sanitizers.
  store = std::make_shared<RecipientListStore>(std::make_shared<lumar::KeychainSecureStorage>(
      "svc", lumar::SecureStoragePolicy::STANDARD, false, std::make_shared<platform::MemoryKeychain>()));
  // The writer holds the store it was given, so it is rebuilt after the swap. The local states
  // below hides the fixture's one, which still reads the old store.
  writer = std::make_shared<ListWriter>(store, codec, nullptr);
  ListRecordStates states(store, codec, std::make_shared<encryption::SpaceRecordSignature>(crypto), lists, refreshes);
  const encryption::ListState state(authored(own).chain().latest().state);
  // Gives each number its own list id: 1 starts with 90000001 and 32 with 90000020, as the number
  // is written in hex.
  const auto listNumber = [](int n) { return ListBytes(model::uuidToBytes(fmt::format("9{:07x}-0000-4000-8000-000000000001", n))); };
  const auto first = rawRun(ListKind::ACCOUNT, listNumber(0), 1, [&](std::uint64_t) { return state; });
  keep(listNumber(0), first);
  const auto at = [&](const ListBytes& listId, const SignedVersion& version) {
    return states.stateAt(accountId, ListKind::ACCOUNT, listId, headOf(version), 0);
  };
  EXPECT_EQ(at(listNumber(0), first[0]), state);
  // Gone from the store, still answered from the cache.
  store->forget(accountId);
  EXPECT_EQ(at(listNumber(0), first[0]), state);

  std::vector<std::pair<ListBytes, SignedVersion>> more;
  // 32 lists of 16 versions give 512 different heads. The code below indexes up to CACHE_LIMIT -
  // 1, so this product must not fall below the limit.
  for (int n = 1; n <= 32; ++n) {
    const auto run = rawRun(ListKind::ACCOUNT, listNumber(n), 16, [&](std::uint64_t) { return state; });
    keep(listNumber(n), run);
    for (const auto& version : run) more.emplace_back(listNumber(n), version);
  }
  // Together with the first answer this makes exactly CACHE_LIMIT entries. The cache is full but
  // not yet cleared, so the first list still answers.
  for (std::size_t i = 0; i + 1 < ListRecordStates::CACHE_LIMIT; ++i) at(more[i].first, more[i].second);
  EXPECT_EQ(at(listNumber(0), first[0]), state);
  // One entry more empties the cache. The store forgot the first list earlier, so nothing is left
  // to answer from.
  at(more[ListRecordStates::CACHE_LIMIT - 1].first, more[ListRecordStates::CACHE_LIMIT - 1].second);
  EXPECT_EQ(at(listNumber(0), first[0]), std::nullopt);
}

}  // namespace
}  // namespace vorla::family::list_record_states_test
