/*
 * Drives the recipient list store over a storage that the tests also read and write directly, so
 * both the returned values and the exact keys and JSON texts are held fast. A saved list has one
 * record per account, kind, list and incarnation, and an index record names those keys; retired
 * lists move to keys of their own, away from the ordinary lookups. Labels, pending operations and
 * agent records sit beside them under the same account. The order of calls matters within a test,
 * since a save is judged against the head already stored and the write count goes on growing.
 */
#include "shared/family/lists/recipient_list_store.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/async/async.hpp"
#include "platform/core/values.hpp"
#include "shared/family/tests/storage_fixture.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family::recipient_list_store_test {
namespace {

using encryption::Head;
using encryption::ListBytes;
using encryption::ListKind;
using encryption::SignedVersion;
using platform::OrderedJson;

// Lower case matters here: writes accept an account id in its canonical text alone, and a test
// below breaks that by raising the first letter.
const std::string kAccount = "a0000000-0000-4000-8000-000000000001";
const std::string kList = "10000000-0000-4000-8000-000000000001";
const std::string kFamily = "30000000-0000-4000-8000-000000000001";
const std::string kDevice = "d0000000-0000-4000-8000-000000000001";

ListBytes idOf(const std::string& text) { return ListBytes(model::uuidToBytes(text)); }
ListBytes bytes(std::size_t size, std::uint8_t fill) { return ListBytes(platform::Bytes(size, fill)); }
// Makes versions that differ by n: version(1) has body 0101 and signature 02. The store compares
// these bytes but does not verify them, so they need not be real signatures.
SignedVersion version(std::uint8_t n) { return SignedVersion{bytes(2, n), bytes(1, static_cast<std::uint8_t>(n + 1))}; }

// An anchored account list with a single body. Incarnation, sequence and hash are the parts of the
// head that the tests vary; hash 7 means 32 bytes of 07.
StoredList listAt(std::uint32_t incarnation, std::uint64_t seq, std::uint8_t hash = 7,
                  std::optional<ListBytes> genesis = std::nullopt) {
  return StoredList(ListKind::ACCOUNT, idOf(kList), Head{incarnation, seq, bytes(32, hash)}, StoredListStatus::ANCHORED,
                    std::nullopt, {version(1)}, std::move(genesis));
}

template <class Fn>
std::string failureOf(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<none>";
}

class RecipientListStoreTest : public testing::StorageFixture {
 protected:
  RecipientListStoreTest() : store(storage) {}
  // The 1 after the account is the number of the ACCOUNT kind; family lists have 2 there. The
  // incarnation comes last in plain decimal.
  std::string listKey(std::uint32_t incarnation) {
    return "recipient-list." + kAccount + ".1." + kList + "." + std::to_string(incarnation);
  }
  RecipientListStore store;
};

TEST_F(RecipientListStoreTest, StoresTheExactRecordAndTheTopSeqAsMinusOne) {
  // The largest unsigned sequence, 2^64 - 1. The record holds a signed 64-bit number, so it is
  // written as -1 and must come back as the same unsigned value.
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const StoredList list = listAt(2, top, 7, bytes(32, 1));
  store.save(kAccount, list);
  std::string hash7, hash1;
  for (int i = 0; i < 32; ++i) {
    hash7 += "07";
    hash1 += "01";
  }
  // The whole text is compared, including the order of the fields and the explicit null, so a
  // change of the stored format shows up here.
  EXPECT_EQ(*storage->retrieveString(listKey(2)),
            R"({"format":1,"status":"anchored","head":{"seq":-1,"hash":")" + hash7 +
                R"("},"conflict":null,"bodies":[{"body":"0101","signature":"02"}],"genesis":")" + hash1 + R"("})");
  EXPECT_EQ(store.load(kAccount, ListKind::ACCOUNT, idOf(kList), 2), list);
  EXPECT_EQ(*storage->retrieveString("recipient-list." + kAccount + ".index"), R"([")" + listKey(2) + R"("])");
  // One save writes both the list and the index, yet counts once.
  EXPECT_EQ(store.writeCount(), 1);
}

TEST_F(RecipientListStoreTest, HeadsNeverMoveBackOrChangeInPlaceAndStillCount) {
  store.save(kAccount, listAt(1, 7, 7, bytes(32, 1)));
  const auto record = storage->retrieveString(listKey(1));
  const auto index = storage->retrieveString("recipient-list." + kAccount + ".index");
  // Sequence 5 is below the stored 7 in the same incarnation. The refused save still raises the
  // count from 1 to 2, although the record and the index stay byte for byte the same.
  EXPECT_EQ(failureOf([&] { store.save(kAccount, listAt(1, 5)); }), "a stored list head never moves backward");
  EXPECT_EQ(store.writeCount(), 2);
  // Sequence 7 is stored with hash 7. The same sequence with hash 8 would be another version in
  // its place, so it is refused as well.
  EXPECT_EQ(failureOf([&] { store.save(kAccount, listAt(1, 7, 8)); }), "a stored list head never changes in place");
  EXPECT_EQ(store.writeCount(), 3);
  EXPECT_EQ(storage->retrieveString(listKey(1)), record);
  EXPECT_EQ(storage->retrieveString("recipient-list." + kAccount + ".index"), index);

  // The same head rewrites; a genesis stays when the new list has none.
  StoredList conflicted(ListKind::ACCOUNT, idOf(kList), Head{1, 7, bytes(32, 7)}, StoredListStatus::CONFLICT,
                        bytes(32, 9), {version(3)}, std::nullopt);
  // Saving at an unchanged head is how a status is altered. The bodies are replaced by the new
  // ones, while the genesis given with the first save survives because this list brings none.
  store.save(kAccount, conflicted);
  const auto loaded = store.load(kAccount, ListKind::ACCOUNT, idOf(kList), 1);
  EXPECT_EQ(loaded->status, StoredListStatus::CONFLICT);
  EXPECT_EQ(loaded->genesis, bytes(32, 1));
  EXPECT_EQ(loaded->bodies, std::vector<SignedVersion>{version(3)});
}

TEST_F(RecipientListStoreTest, LatestIsNumericWithoutFallbackAndDropTakesEveryIncarnation) {
  store.save(kAccount, listAt(9, 1));
  // 9 and 10 are chosen because as text "10" sorts before "9"; comparing the keys as strings would
  // give the wrong latest incarnation.
  store.save(kAccount, listAt(10, 1));
  EXPECT_EQ(store.latest(kAccount, ListKind::ACCOUNT, idOf(kList))->head.incarnation, 10u);
  // Deletes the record behind the store's back, so the index still names incarnation 10. latest
  // must answer nothing and not fall back to 9, which would pass off an older list as the newest.
  storage->deleteItem(listKey(10));
  EXPECT_EQ(store.latest(kAccount, ListKind::ACCOUNT, idOf(kList)), std::nullopt);
  store.drop(kAccount, ListKind::ACCOUNT, idOf(kList));
  EXPECT_EQ(store.load(kAccount, ListKind::ACCOUNT, idOf(kList), 9), std::nullopt);
  // The index loses both keys, including the one whose record had already gone.
  EXPECT_EQ(*storage->retrieveString("recipient-list." + kAccount + ".index"), "[]");
  EXPECT_EQ(store.latest(kAccount, ListKind::ACCOUNT, idOf(kList)), std::nullopt);

  const StoredList family(ListKind::FAMILY, idOf(kFamily), Head{1, 1, bytes(32, 1)}, StoredListStatus::ANCHORED,
                          std::nullopt, {version(1)}, std::nullopt);
  store.save(kAccount, family);
  StoredList second = family;
  // A second incarnation of the same family. families() gives ids, so the two records count as one
  // family.
  second.head.incarnation = 2;
  store.save(kAccount, second);
  EXPECT_EQ(store.families(kAccount), std::set<ListBytes>{idOf(kFamily)});
}

TEST_F(RecipientListStoreTest, MalformedRecordsFailWithTheirMessages) {
  struct Case {
    std::string record;
    std::string expected;
  };
  const std::string hash(64, 'a');
  const std::string body = R"([{"body":"01","signature":"02"}])";
  // Each record breaks one rule: an unknown format, no format, no bodies, a conflict without its
  // hash, empty bodies, a hash of odd length, and a hash that is not hexadecimal. The message
  // tells the checks apart as far as it differs.
  const std::vector<Case> cases = {
      {R"({"format":2,"status":"anchored","head":{"seq":1,"hash":")" + hash + R"("},"bodies":)" + body + "}", "Check failed."},
      {R"({"status":"anchored","head":{"seq":1,"hash":")" + hash + R"("},"bodies":)" + body + "}",
       "Key format is missing in the map."},
      {R"({"format":1,"status":"anchored","head":{"seq":1,"hash":")" + hash + R"("}})", "Key bodies is missing in the map."},
      {R"({"format":1,"status":"conflict","conflict":null,"head":{"seq":1,"hash":")" + hash + R"("},"bodies":)" + body + "}",
       "Failed requirement."},
      {R"({"format":1,"status":"anchored","head":{"seq":1,"hash":")" + hash + R"("},"bodies":[]})", "Failed requirement."},
      {R"({"format":1,"status":"anchored","head":{"seq":1,"hash":"abc"},"bodies":)" + body + "}", "Check failed."},
      {R"({"format":1,"status":"anchored","head":{"seq":1,"hash":"zz"},"bodies":)" + body + "}", "For input string: \"zz\""},
  };
  for (const Case& c : cases) {
    // Written past the store and so not in the index. load goes straight to the key, which is why
    // the record is still read.
    storage->storeString(listKey(1), c.record);
    EXPECT_EQ(failureOf([&] { store.load(kAccount, ListKind::ACCOUNT, idOf(kList), 1); }), c.expected) << c.record;
  }
  std::vector<SignedVersion> seventeen(17, version(1));
  // The limit on bodies is checked when the list is built, so one with 17 never gets as far as
  // save.
  EXPECT_EQ(failureOf([&] {
              StoredList(ListKind::ACCOUNT, idOf(kList), Head{1, 1, bytes(32, 1)}, StoredListStatus::ANCHORED,
                         std::nullopt, seventeen, std::nullopt);
            }),
            "Failed requirement.");
}

TEST_F(RecipientListStoreTest, AccountsMustBeCanonicalExceptForSideReads) {
  std::string upper = kAccount;
  // The same id in another spelling. As part of a key it would give the account a second set of
  // records, so writes refuse it.
  upper[0] = 'A';
  EXPECT_EQ(failureOf([&] { store.save(upper, listAt(1, 1)); }), "Failed requirement.");
  EXPECT_EQ(failureOf([&] { store.putLabel(upper, kDevice, {"Mac", "salt"}); }), "Failed requirement.");
  store.putLabel(kAccount, kDevice, {"Mac", "salt"});
  // A read accepts the other spelling and finds the label stored under the canonical id.
  EXPECT_EQ(store.label(upper, kDevice), (DeviceLabel{"Mac", "salt"}));
  EXPECT_EQ(*storage->retrieveString("recipient-label." + kAccount + "." + kDevice),
            R"({"format":1,"text":"Mac","salt":"salt"})");
  store.deleteLabel(kAccount, kDevice);
  EXPECT_EQ(store.label(kAccount, kDevice), std::nullopt);
  // Deleting a label that is already gone must pass quietly.
  store.deleteLabel(kAccount, kDevice);
}

TEST_F(RecipientListStoreTest, PendingQueueReplacesByOpAndListAndRefusesUnknownKinds) {
  const PendingListOperation first{"member_add", ListKind::FAMILY, idOf(kFamily), 1, version(1), OrderedJson{{"x", 1}}};
  const PendingListOperation other{"member_remove", ListKind::FAMILY, idOf(kFamily), 1, version(2), OrderedJson::object()};
  PendingListOperation replacement = first;
  // The replacement keeps the operation name and the list but has another version and incarnation.
  // It still takes the place of the first, so neither of those two is part of what identifies an
  // entry.
  replacement.version = version(3);
  replacement.incarnation = 4294967295u;
  store.putPending(kAccount, first);
  store.putPending(kAccount, other);
  store.putPending(kAccount, replacement);
  // The replaced entry does not keep its place: the new one goes to the end, behind the removal.
  EXPECT_EQ(store.pending(kAccount), (std::vector<PendingListOperation>{other, replacement}));
  EXPECT_EQ(store.writeCount(), 3);
  // rfind from position 0 gives 0 only when the text starts with this prefix; the rest of the text
  // is left open.
  EXPECT_EQ(platform::toText(other).rfind("PendingListOperation(op=member_remove, kind=FAMILY, listId=30000000", 0), 0u);

  // Entries are removed by their version. When the last one goes, the record itself is deleted and
  // no empty queue is left in storage.
  store.removePending(kAccount, version(2));
  store.removePending(kAccount, version(3));
  EXPECT_EQ(storage->retrieveString("recipient-pending." + kAccount), std::nullopt);
  EXPECT_TRUE(store.pending(kAccount).empty());

  // Kind 7 does not exist. An entry that cannot be understood makes the whole read fail and is not
  // skipped, so a queued operation does not vanish unnoticed.
  storage->storeString("recipient-pending." + kAccount,
                       R"({"format":1,"operations":[{"op":"x","list":{"kind":7,"id":")" + kFamily +
                           R"(","incarnation":1},"body":"01","signature":"02","args":{}}]})");
  EXPECT_EQ(failureOf([&] { store.pending(kAccount); }), "Collection contains no element matching the predicate.");
}

TEST_F(RecipientListStoreTest, ARetiredListIsOnlyLoadedAsRetiredAndEachRetireKeepsItsCopy) {
  // The hash byte also fills the body, so copies from different memberships can be told apart.
  const auto familyAt = [](std::uint32_t incarnation, std::uint64_t seq, std::uint8_t hash) {
    return StoredList(ListKind::FAMILY, idOf(kFamily), Head{incarnation, seq, bytes(32, hash)},
                      StoredListStatus::ANCHORED, std::nullopt, {version(hash)}, std::nullopt);
  };
  const auto copies = [&](std::uint32_t incarnation) {
    return store.retiredCopies(kAccount, ListKind::FAMILY, idOf(kFamily), incarnation);
  };
  using Copies = std::vector<StoredList>;
  store.save(kAccount, listAt(1, 1));
  store.save(kAccount, familyAt(1, 2, 1));
  store.save(kAccount, familyAt(2, 1, 2));
  // Takes both incarnations in one call. They disappear from load, latest and families, and can be
  // reached through the retired lookups alone.
  store.retire(kAccount, ListKind::FAMILY, idOf(kFamily));
  EXPECT_TRUE(store.families(kAccount).empty());
  EXPECT_EQ(store.retiredFamilies(kAccount), std::set<ListBytes>{idOf(kFamily)});
  EXPECT_EQ(store.load(kAccount, ListKind::FAMILY, idOf(kFamily), 1), std::nullopt);
  EXPECT_EQ(store.latest(kAccount, ListKind::FAMILY, idOf(kFamily)), std::nullopt);
  EXPECT_EQ(copies(1), Copies{familyAt(1, 2, 1)});
  EXPECT_EQ(copies(2), Copies{familyAt(2, 1, 2)});
  EXPECT_EQ(store.load(kAccount, ListKind::ACCOUNT, idOf(kList), 1), listAt(1, 1)) << "other lists stay";

  // Joined again and left again: the copies of both memberships are kept, the lowest head
  // first, and the departure's epoch put after the first retire is gone with the second.
  store.putDepartureEpoch(kAccount, idOf(kFamily), 4);
  EXPECT_EQ(store.departureEpoch(kAccount, idOf(kFamily)), 4);
  store.save(kAccount, familyAt(2, 3, 3));
  EXPECT_EQ(store.families(kAccount), std::set<ListBytes>{idOf(kFamily)});
  EXPECT_EQ(store.departureEpoch(kAccount, idOf(kFamily)), 4) << "joining again changes nothing retired";
  // Just incarnation 2 is stored now. It gains a second copy, sequence 1 before sequence 3, while
  // the copy of incarnation 1 from the first retire stays. The epoch belonged to the earlier
  // departure, so it is cleared.
  store.retire(kAccount, ListKind::FAMILY, idOf(kFamily));
  EXPECT_EQ(store.departureEpoch(kAccount, idOf(kFamily)), std::nullopt);
  EXPECT_EQ(copies(1), Copies{familyAt(1, 2, 1)});
  EXPECT_EQ(copies(2), (Copies{familyAt(2, 1, 2), familyAt(2, 3, 3)}));
  // Retiring what is not stored keeps what was retired, and the epoch put since.
  store.putDepartureEpoch(kAccount, idOf(kFamily), 6);
  // Nothing is stored under the family at this point, so this call must change nothing. Clearing
  // the epoch here would lose the 6 that was put after the last departure.
  store.retire(kAccount, ListKind::FAMILY, idOf(kFamily));
  EXPECT_EQ(copies(2).size(), 2u);
  EXPECT_EQ(store.departureEpoch(kAccount, idOf(kFamily)), 6);

  store.forget(kAccount);
  EXPECT_TRUE(copies(2).empty());
  EXPECT_EQ(store.departureEpoch(kAccount, idOf(kFamily)), std::nullopt);
  EXPECT_TRUE(storage->liveKeys().empty());
}

// A copy retired by the build before, named by its incarnation alone, is still read, beside
// the copies retired since.
TEST_F(RecipientListStoreTest, ACopyRetiredUnderItsIncarnationAloneIsStillRead) {
  const auto familyAt = [](std::uint64_t seq, std::uint8_t hash) {
    return StoredList(ListKind::FAMILY, idOf(kFamily), Head{1, seq, bytes(32, hash)}, StoredListStatus::ANCHORED,
                      std::nullopt, {version(hash)}, std::nullopt);
  };
  // Saved through the store first, so the text moved by hand below is a real record and only its
  // key is of the old form.
  store.save(kAccount, familyAt(2, 1));
  const std::string stored = "recipient-list." + kAccount + ".2." + kFamily + ".1";
  const std::string retired = "recipient-list." + kAccount + ".retired.2." + kFamily + ".1";
  const std::optional<std::string> text = storage->retrieveString(stored);
  ASSERT_TRUE(text.has_value());
  storage->storeString(retired, *text);
  storage->deleteItem(stored);
  const std::string indexKey = "recipient-list." + kAccount + ".index";
  std::string index = *storage->retrieveString(indexKey);
  // The index entry has to be renamed together with the record, because retired families are found
  // through the index.
  index.replace(index.find(stored), stored.size(), retired);
  storage->storeString(indexKey, index);

  EXPECT_EQ(store.retiredFamilies(kAccount), std::set<ListBytes>{idOf(kFamily)});
  // The new copy has the same incarnation as the old one. Under a key made of the incarnation
  // alone it would overwrite it; instead both are returned, sequence 2 before sequence 5.
  store.save(kAccount, familyAt(5, 2));
  store.retire(kAccount, ListKind::FAMILY, idOf(kFamily));
  EXPECT_EQ(store.retiredCopies(kAccount, ListKind::FAMILY, idOf(kFamily), 1),
            (std::vector<StoredList>{familyAt(2, 1), familyAt(5, 2)}));
  store.forget(kAccount);
  EXPECT_TRUE(storage->liveKeys().empty());
}

TEST_F(RecipientListStoreTest, AgentRecordsAndForgetLeaveOnlyTheNotices) {
  store.putAgentListsChecked(kAccount, {"b", "a"});
  const auto index = storage->retrieveString("recipient-list." + kAccount + ".index");
  // Putting the lists again adds to what is recorded: after {b, a} and then {a} both remain, in
  // sorted order. The index already names this record, so it must not change.
  store.putAgentListsChecked(kAccount, {"a"});
  EXPECT_EQ(storage->retrieveString("recipient-list." + kAccount + ".index"), index);
  EXPECT_EQ(*storage->retrieveString("recipient-agent-checked." + kAccount), R"({"format":1,"lists":["a","b"]})");
  // The largest incarnation and sequence must both survive the round trip through the stored text.
  store.putUnreportedAgentHead(kAccount, Head{4294967295u, std::numeric_limits<std::uint64_t>::max(), bytes(32, 2)});
  EXPECT_EQ(store.unreportedAgentHead(kAccount),
            (Head{4294967295u, std::numeric_limits<std::uint64_t>::max(), bytes(32, 2)}));

  store.save(kAccount, listAt(1, 1));
  store.putLabel(kAccount, kDevice, {"Mac", "salt"});
  store.putPending(kAccount, {"member_add", ListKind::FAMILY, idOf(kFamily), 1, version(1), OrderedJson::object()});
  // Notices are kept under the same account but do not belong to the lists. forget must leave this
  // record alone while it removes the lists, labels, pending operations and agent records.
  storage->storeString("recipient-notices." + kAccount, "{}");
  store.forget(kAccount);
  EXPECT_EQ(storage->liveKeys(), std::set<std::string>{"recipient-notices." + kAccount});
}

// Overlapping writers of one account keep every queued version.
// Its tests that race threads (run under ThreadSanitizer too).
using RecipientListStoreThreads = RecipientListStoreTest;

TEST_F(RecipientListStoreThreads, ConcurrentPutPendingAllSurvive) {
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::io());
  std::vector<platform::Deferred<void>> puts;
  for (int n = 0; n < 32; ++n) {
    puts.push_back(scope.async([this, n] {
      // Each task uses an operation name of its own, so no entry replaces another. Adding to the
      // queue means reading and rewriting one record; if two writers overlapped there, an entry
      // would be lost and the size would fall below 32.
      store.putPending(kAccount, {"op" + std::to_string(n), ListKind::FAMILY, idOf(kFamily), 1,
                                  version(static_cast<std::uint8_t>(n)), OrderedJson::object()});
    }));
  }
  for (auto& put : puts) put.await();
  EXPECT_EQ(store.pending(kAccount).size(), 32u);
  EXPECT_EQ(store.writeCount(), 32);
}

}  // namespace
}  // namespace vorla::family::recipient_list_store_test
