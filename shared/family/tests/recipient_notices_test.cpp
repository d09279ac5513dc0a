/*
 * Exercises a per-account store of recipient notices through the text it keeps under
 * "recipient-notices." plus the account id. Tests either write that text directly, to reach states
 * that put would trim or refuse, or go through put, and then read back with all. The fixture's
 * clock stands still at kNow, so ages are exact to the millisecond. A time of 0 stands for a
 * family start whose date is not known yet, and such entries follow their own rules for capping
 * and ageing. The last test runs puts in parallel to show that none overwrites another.
 */
#include "shared/family/lists/recipient_notices.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/async/async.hpp"
#include "platform/json/json.hpp"
#include "shared/family/tests/storage_fixture.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family::recipient_notices_test {
namespace {

const std::string kAccount = "a0000000-0000-4000-8000-000000000001";
const std::string kOther = "a0000000-0000-4000-8000-000000000002";
const std::string kList = "10000000-0000-4000-8000-000000000001";
// In milliseconds, like the store's times: 24 * 3,600 * 1,000.
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kNow = 1'700'000'000'000;

// The argument is only the second half of the id: listNotice puts the change's wire name before
// it, so notice("249") has the id "device_add:249". The optional members stay unset until a test
// fills them.
RecipientNotice notice(const std::string& id, NoticeChange change = NoticeChange::DEVICE_ADD) {
  RecipientNotice n = listNotice(change, id);
  return n;
}

class RecipientNoticesTest : public testing::StorageFixture {
 protected:
  // The store asks this callback for the time instead of being given a value, so it sees whatever
  // `now` holds at that moment. `now` is declared before `store` and is therefore ready when the
  // store is built.
  RecipientNoticesTest() : store(storage, [this] { return now.load(); }) {}
  std::atomic<std::int64_t> now{kNow};
  RecipientNoticeStore store;
};

TEST(RecipientNoticeIdsTest, VersionAndKeyedIds) {
  encryption::Body body;
  body.kind = encryption::ListKind::ACCOUNT;
  body.listId = encryption::ListBytes(model::uuidToBytes(kList));
  body.incarnation = 2;
  body.seq = 7;
  // A notice about a list version takes its id from kind, list, incarnation and seq, here 1,
  // kList, 2 and 7. The change is not part of it, so two notices for one version share an id.
  const RecipientNotice version = noticeFor(body, NoticeChange::DEVICE_ADD);
  EXPECT_EQ(version.id, "1:" + kList + ":2:7");
  EXPECT_EQ(version.listKind, 1);
  EXPECT_EQ(version.listId, kList);
  // Without a version to name, the id is the change's wire name and the caller's key.
  EXPECT_EQ(listNotice(NoticeChange::CLEARED, "k").id, "cleared:k");
  EXPECT_EQ(wireName(NoticeChange::RECIPIENTS_UNVERIFIED), "recipients_unverified");
  EXPECT_EQ(noticeChangeOf("runner_replace"), NoticeChange::RUNNER_REPLACE);
}

TEST_F(RecipientNoticesTest, CapsAtTwoHundredBesidesTheFamilyStarts) {
  // 249 notices of the last day already stored (written directly: one write per notice would
  // only repeat the same cap), then one more through put.
  platform::OrderedJson entries = platform::OrderedJson::array();
  // Counting down puts the newest entry first, the order in which all returns them.
  for (int n = 248; n >= 0; --n) {
    entries.push_back({{"id", "device_add:" + std::to_string(n)}, {"change", "device_add"},
                       {"observed_at_ms", kNow - kDay + n}, {"seen", false}});
  }
  storage->storeString("recipient-notices." + kAccount,
                       platform::OrderedJson{{"format", 1}, {"entries", entries}}.dump());
  // Reading does not apply the cap: all 249 entries come back although the limit is 200.
  ASSERT_EQ(store.all(kAccount).size(), 249u);
  // One millisecond newer than the newest stored entry. The write makes 250 and trims the 50
  // oldest, 0 to 49, so 249 is first and 50 last.
  store.put(kAccount, {notice("249")}, kNow - kDay + 249);
  std::vector<RecipientNotice> kept = store.all(kAccount);
  ASSERT_EQ(kept.size(), 200u);
  EXPECT_EQ(kept.front().id, "device_add:249");
  EXPECT_EQ(kept.back().id, "device_add:50");

  std::vector<RecipientNotice> starts;
  for (int n = 0; n < 5; ++n) {
    // The five starts differ in id but name the same list, which dropFamilyStart matches on below.
    RecipientNotice start = notice(std::to_string(n), NoticeChange::FAMILY_STARTED);
    start.listId = kList;
    starts.push_back(start);
  }
  // Time 0 would be far past the retention limit if it were read as a date. The starts stay all
  // the same and take their places within the 200, pushing out five dated notices.
  store.put(kAccount, starts, 0);
  kept = store.all(kAccount);
  ASSERT_EQ(kept.size(), 200u);
  int startCount = 0;
  for (const auto& n : kept) startCount += n.change == NoticeChange::FAMILY_STARTED;
  EXPECT_EQ(startCount, 5);
  // Index 0 holds 249, so index 194 holds 249 - 194 = 55.
  EXPECT_EQ(kept[194].id, "device_add:55");  // the 195 newest others, then the undated starts
  // One call removes all five starts of the list, leaving the 195 dated notices.
  store.dropFamilyStart(kAccount, kList);
  EXPECT_EQ(store.all(kAccount).size(), 195u);
}

TEST_F(RecipientNoticesTest, AgesOutAfterThirtyDaysInclusive) {
  // One millisecond beyond the retention time is too old; the next put, at exactly the limit, is
  // still kept. With a running clock the second could expire before it is read.
  store.put(kAccount, {notice("old")}, kNow - RecipientNoticeStore::RETENTION_MS - 1);
  store.put(kAccount, {notice("edge")}, kNow - RecipientNoticeStore::RETENTION_MS);
  std::vector<std::string> ids;
  for (const auto& n : store.all(kAccount)) ids.push_back(n.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"device_add:edge"}));
}

TEST_F(RecipientNoticesTest, ToastsTheOldestAndMarksEveryPendingOne) {
  // Rising times make 0 the oldest and 4 the newest, so the order of the toasts can be told from
  // their ids.
  for (int n = 0; n < 5; ++n) store.put(kAccount, {notice(std::to_string(n))}, kNow - 100 + n);
  // A recovery change on someone else's account is stored but gives no toast. If it counted,
  // `further` below would be 3 instead of 2.
  RecipientNotice aboutOther = notice("other", NoticeChange::RECOVERY_SET);
  aboutOther.subjectAccount = kOther;
  RecipientNotice aboutSelf = notice("self", NoticeChange::RECOVERY_SET);
  aboutSelf.subjectAccount = kAccount;
  store.put(kAccount, {aboutOther});
  auto [toasts, further] = store.takeToasts(kAccount, 3);
  ASSERT_EQ(toasts.size(), 3u);
  EXPECT_EQ(toasts[0].id, "device_add:0");
  EXPECT_EQ(toasts[2].id, "device_add:2");
  EXPECT_EQ(further, 2);
  // The first call also marked the two it only counted, so nothing is pending now. Marking just
  // the three returned would bring the other two up here.
  EXPECT_EQ(store.takeToasts(kAccount, 3), (std::pair<std::vector<RecipientNotice>, std::int32_t>{{}, 0}));

  store.put(kAccount, {aboutSelf});
  auto [self, more] = store.takeToasts(kAccount, 3);
  ASSERT_EQ(self.size(), 1u);
  EXPECT_EQ(self[0].id, "recovery_set:self");
  EXPECT_EQ(more, 0);

  // A stored id is never changed by put.
  RecipientNotice changed = notice("0");
  // The same id arrives again with a signer. The stored entry must keep its empty signer, so
  // repeating a put cannot rewrite what was already recorded.
  changed.signerAccount = kOther;
  store.put(kAccount, {changed});
  for (const auto& n : store.all(kAccount)) {
    if (n.id == "device_add:0") EXPECT_EQ(n.signerAccount, std::nullopt);
  }
}

TEST_F(RecipientNoticesTest, DatesAFamilyStartOnce) {
  RecipientNotice start = notice("f", NoticeChange::FAMILY_STARTED);
  store.put(kAccount, {start}, 0);
  int asked = 0;
  // An answer of 0 means the date is still unknown: the call returns false and the start stays
  // undated, so a later call asks again.
  EXPECT_FALSE(store.dateFamilyStart(kAccount, start.id, [&]() -> std::optional<std::int64_t> {
    ++asked;
    return 0;
  }));
  EXPECT_TRUE(store.dateFamilyStart(kAccount, start.id, [&]() -> std::optional<std::int64_t> {
    ++asked;
    return 5;
  }));
  // The start already has the date 5, so the call returns true without running the callback. That
  // is why `asked` stays at 2 and the 9 is never stored.
  EXPECT_TRUE(store.dateFamilyStart(kAccount, start.id, [&]() -> std::optional<std::int64_t> {
    ++asked;
    return 9;
  }));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(store.all(kAccount).at(0).observedAtMs, 5);
  EXPECT_FALSE(store.dateFamilyStart(kAccount, "missing", [] { return std::optional<std::int64_t>(1); }));
}

TEST_F(RecipientNoticesTest, ReadsStrictlyAndSkipsUnknownChanges) {
  const std::string key = "recipient-notices." + kAccount;
  // Entries are put together as text so that a required member can be left out, which put would
  // not do.
  auto entry = [](const std::string& change, bool withSeen) {
    std::string text = R"({"id":"x","change":")" + change + R"(","observed_at_ms":1)";
    if (withSeen) text += R"(,"seen":false)";
    return text + "}";
  };
  // The entry with the unknown change also lacks "seen", yet it is skipped without an error. A
  // change the reader does not know is thus passed over before its missing members matter.
  storage->storeString(key, R"({"format":1,"entries":[)" + entry("device_add", true) + "," + entry("teleport", false) + "]}");
  EXPECT_EQ(store.all(kAccount).size(), 1u);
  // With a known change the same gap makes the whole read fail instead of dropping the entry.
  storage->storeString(key, R"({"format":1,"entries":[)" + entry("device_add", false) + "]}");
  EXPECT_ANY_THROW(store.all(kAccount));
  storage->storeString(key, R"({"format":1,"entries":[{"change":"device_add","observed_at_ms":1,"seen":false}]})");
  try {
    store.all(kAccount);
    ADD_FAILURE();
  } catch (const platform::NullValueError& e) {
    EXPECT_STREQ(e.what(), "Required value was null.");
  }
  storage->storeString(key, R"({"format":2,"entries":[]})");
  try {
    store.all(kAccount);
    ADD_FAILURE();
  } catch (const platform::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Check failed.");
  }
  // Account ids must be in lower case. Otherwise one account could end up with two storage keys.
  std::string upper = kAccount;
  upper[0] = 'A';
  try {
    store.all(upper);
    ADD_FAILURE();
  } catch (const platform::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Failed requirement.");
  }
  // The stored text still has format 2, which all refuses. Forgetting works regardless, so
  // unreadable text can be cleared.
  store.forget(kAccount);
  EXPECT_TRUE(store.all(kAccount).empty());
}

TEST_F(RecipientNoticesTest, WritesEveryMemberInOrder) {
  // The whole text is compared, so renaming or reordering a member, or leaving out an unset one
  // instead of writing null, fails here.
  store.put(kAccount, {notice("k", NoticeChange::CLEARED)}, kNow);
  EXPECT_EQ(*storage->retrieveString("recipient-notices." + kAccount),
            R"({"format":1,"entries":[{"id":"cleared:k","change":"cleared","list_kind":null,"list_id":null,)"
            R"("incarnation":null,"seq":null,"subject_account":null,"subject_key_id":null,"signer_account":null,)"
            R"("signer_key_id":null,"inviter_account":null,"signed_with_recovery":false,"agent_spaces":null,)"
            R"("observed_at_ms":1700000000000,"seen":false,"toasted":false}]})");
}

// Its tests that race threads (run under ThreadSanitizer too).
using RecipientNoticesThreads = RecipientNoticesTest;

TEST_F(RecipientNoticesThreads, ConcurrentPutsAllSurvive) {
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::io());
  std::vector<platform::Deferred<void>> puts;
  for (int n = 0; n < 32; ++n) {
    // `n` is captured by value because the loop moves on before the task has to run.
    puts.push_back(scope.async([this, n] { store.put(kAccount, {notice(std::to_string(n))}); }));
  }
  for (auto& put : puts) put.await();
  // The 32 ids differ and stay below the cap of 200, so a lower count can only mean that one put
  // wrote over another's result.
  EXPECT_EQ(store.all(kAccount).size(), 32u);
}

}  // namespace
}  // namespace vorla::family::recipient_notices_test
