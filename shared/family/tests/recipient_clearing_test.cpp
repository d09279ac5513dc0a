// Recipient clearing over real verified lists put straight into the views cache and a scripted
// backend: the settled skip and its record, the basis, each clearing case and its refusals.
#include <gtest/gtest.h>

#include <map>

#include "platform/bytes/hex.hpp"
#include "platform/core/values.hpp"
#include "shared/family/lists/recipient_clearing.hpp"
#include "shared/family/lists/shared_list_views.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/family/tests/scripted_rpc.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::family::recipient_clearing_test {
namespace {

using namespace testing;
using Json = platform::OrderedJson;

// Each test scripts the server by function name through replies and failures, publishes list views
// with seeing, and then reads both the returned ClearingPass and the calls recorded in backendRpc.
// The account, stores, crypto and authored chain come from RepoFixture.
class RecipientClearingTest : public RepoFixture {
 protected:
  static constexpr std::int64_t HOUR = 3'600'000;
  static constexpr const char* STRAY = "60000000-0000-4000-8000-000000000006";
  static constexpr const char* ENROLLMENT = "70000000-0000-4000-8000-000000000007";

  // The clock goes in as a lambda that reads the atomic on each use, so a test moves time by
  // assigning clock and need not rebuild clearing.
  RecipientClearingTest()
      : backendRpc(std::make_shared<ScriptedRpc>()),
        clearing(repo, backendRpc, crypto, [this] { return clock.load(); }) {
    // A scripted failure wins over a scripted reply for the same function. A function with neither
    // answers an empty object, which is why the clear calls succeed without being scripted.
    backendRpc->handler = [this](const ScriptedRpc::Call& call) -> Json {
      if (auto it = failures.find(call.function); it != failures.end()) throw model::AccountRpcException(it->second);
      if (auto it = replies.find(call.function); it != replies.end()) return it->second;
      return Json::object();
    };
    // By default the server holds no devices, so a pass finds nothing to clear. Revision 7 comes
    // back later as p_expected_revision in list_device_clear.
    replies["devices_list"] = Json{{"authority_revision", 7}, {"devices", Json::array()}};
  }

  static std::string keyText(std::uint8_t n) { return model::uuidFromBytes(AuthoredAccount::keyId(n).view()); }
  // This belongs to key 1, the key id that once and pass hand in as this device. Pairing it with
  // another id, or id 1 with another key, is how the tests make a mismatch.
  std::string publicKey() const { return platform::toHex(me.x25519(1).view()); }
  OwnAccountView ownView(ListSync sync = ListSync::CURRENT) const {
    return OwnAccountView{own, 1, sync, me.chain(), false};
  }
  // Fields not set here keep their defaults, so the view carries a verified family list but no
  // member chains and no conflicts.
  static FamilyView familyView(const encryption::VerifiedFamily& family, ListSync sync = ListSync::CURRENT) {
    FamilyView view;
    view.familyId = family.listId;
    view.sync = sync;
    view.family = family;
    return view;
  }
  // A family list naming these members (pending references) and runner.
  encryption::VerifiedFamily family(std::vector<ListBytes> members, std::optional<RunnerEntry> runner = std::nullopt) {
    // Members get a pending head because these tests compare who is named, not which version of a
    // member's list is referenced. The fixed head of incarnation 1 and seq 4 shows up as ":1:4:"
    // in the expected basis.
    encryption::FamilyState state;
    for (auto& member : members) state.members.push_back(Member{member, Head::PENDING});
    state.runner = std::move(runner);
    return encryption::VerifiedFamily{familyId, Head{1, 4, ListBytes(Bytes(32, 0x44))}, state, {}};
  }
  // The server's view of the personal space agrees with the account list here: its one recipient
  // is this device's key 1. Tests that need a disagreement change a copy.
  Json personalSpace() {
    return Json{{"space_id", uuid(AuthoredAccount::personalSpaceId())},
                {"authority_revision", 3},
                {"epoch", 2},
                {"recipients", Json::array({Json{{"key_id", keyText(1)}, {"kind", 1}, {"public_key", publicKey()}}})}};
  }
  // The JSON null in second place is an answer that there is no family. An empty optional there
  // would mean the family was not read, which the basis writes down differently.
  ClearingReads noFamily() { return ClearingReads{personalSpace(), Json(nullptr), std::nullopt, std::nullopt}; }

  // Runs the block with these views as the ones every read in it sees.
  template <class F>
  auto seeing(ListViews views, F block) {
    // The write count is read when the views are offered, so a test queues its list changes before
    // calling this. The block has to run inside the lambda because current() belongs to that
    // scope.
    return withSharedListViews([&] {
      SharedListViews::current()->offer(accountId, listStore->writeCount(), views);
      return block();
    });
  }
  // Goes through the settled check, so a fresh record with the same basis can turn this into a
  // skip without server calls.
  ClearingPass once(ListViews views, const ClearingReads& reads) {
    return seeing(std::move(views), [&] { return clearing.runUnlessSettled(accountId, keyText(1), publicKey(), reads); });
  }
  // Calls run directly. It takes no reads, so a test can use it without preparing matching space
  // and family replies.
  ClearingPass pass(ListViews views) {
    return seeing(std::move(views), [&] { return clearing.run(accountId, keyText(1), publicKey()); });
  }
  std::vector<std::string> functions() {
    std::vector<std::string> out;
    for (auto& call : backendRpc->calls) out.push_back(call.function);
    return out;
  }
  // Sets up an enrolled runner without a personal grant, and a family with the given members.
  // Generation 3 is what list_runner_clear must send back. Call it before overriding a single
  // reply, since it replaces the earlier ones.
  void scriptFamily(const std::string& enrollment, std::int64_t epoch, Json members) {
    replies["runner_status"] = Json{{"enrollment_id", enrollment}, {"generation", 3}};
    replies["runner_personal_status"] = Json(nullptr);
    replies["space_status"] = Json{{"authority_revision", 5}, {"epoch", epoch}};
    replies["family_status"] = Json{{"members", std::move(members)}};
  }
  static Json members(std::initializer_list<std::string> ids) {
    Json out = Json::array();
    for (auto& id : ids) out.push_back(Json{{"account_id", id}});
    return out;
  }

  // Milliseconds, matching HOUR. Members are built in declaration order, so backendRpc has to stay
  // above clearing, which is constructed from it.
  std::atomic<std::int64_t> clock{1'800'000'000'000};
  std::shared_ptr<ScriptedRpc> backendRpc;
  std::map<std::string, Json> replies;
  std::map<std::string, std::int32_t> failures;
  RecipientClearing clearing;
};

// The first pass leaves a record, and the loop then replays that record at different ages to find
// where it stops counting.
TEST_F(RecipientClearingTest, ACleanPassIsSettledForADayOnTheSameBasis) {
  const ListViews views{ownView(), std::nullopt};
  const ClearingPass first = once(views, noFamily());
  EXPECT_TRUE(first.clean());
  const std::optional<ClearingRecord> record = repo->clearingRecord(accountId);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->atMs, clock.load());
  // The stored text is compared whole, so a changed field name, field order or format number shows
  // up here and not first in records already on a device.
  EXPECT_EQ(storage->retrieveString("recipient-clearing." + accountId),
            R"({"format":1,"basis":")" + record->basis + R"(","at_ms":)" + std::to_string(clock.load()) + "}");

  struct Case {
    std::int64_t offset;
    bool settled;
  };
  // With the same basis, 23 hours is still settled, while exactly 24 hours (86,400,000 ms) is not,
  // so the limit itself is excluded. Offset -1 puts the record one millisecond in the future, as
  // after a clock set back, and that does not count either.
  for (const Case& c : {Case{23 * HOUR, true}, Case{24 * HOUR, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.offset);
    // An unsettled round overwrites the record with its own time, so each round must start from
    // the first one again.
    repo->putClearingRecord(accountId, *record);
    clock = record->atMs + c.offset;
    backendRpc->calls.clear();
    const ClearingPass pass = once(views, noFamily());
    if (c.settled) {
      // A skip reports complete as false, since nothing was compared in it.
      EXPECT_EQ(pass, (ClearingPass{{}, {}, "settled", false}));
      EXPECT_TRUE(backendRpc->calls.empty());
      EXPECT_EQ(repo->clearingRecord(accountId), record);
    } else {
      EXPECT_TRUE(pass.clean());
      // No family view was offered, so the pass ends after the devices and asks nothing about a
      // runner or family.
      EXPECT_EQ(functions(), std::vector<std::string>{"devices_list"});
      // The basis stays the same and the time moves, which starts a new day.
      EXPECT_EQ(repo->clearingRecord(accountId), (ClearingRecord{record->basis, clock.load()}));
    }
  }

  // Another basis is never settled; an unreadable record counts as not settled.
  clock = record->atMs + HOUR;
  // The clock is just one hour past the first record, so age cannot be why the pass runs. Reading
  // the record directly throws on format 2, while runUnlessSettled must get past that and do the
  // work.
  storage->storeString("recipient-clearing." + accountId, R"({"format":2,"basis":"x","at_ms":1})");
  EXPECT_THROW(repo->clearingRecord(accountId), platform::IllegalStateError);
  EXPECT_TRUE(once(views, noFamily()).clean());
  repo->deleteClearingRecord(accountId);
  EXPECT_FALSE(repo->clearingRecord(accountId));
  // Deleting a record that is already gone must be harmless.
  EXPECT_NO_THROW(repo->deleteClearingRecord(accountId));
}

// The expected text is spelled out line by line and hashed here, so any change to what goes into
// the basis, or to its order, breaks this test. Such a change would also make existing records
// stop matching.
TEST_F(RecipientClearingTest, TheBasisIsTheHashOfItsLinesAndVanishesWhileAnythingIsUnsettled) {
  const ListViews views{ownView(), std::nullopt};
  const auto basisOf = [&](ListViews v, const ClearingReads& reads) {
    return seeing(std::move(v), [&] { return clearing.basis(accountId, keyText(1), publicKey(), reads); });
  };
  const encryption::Head head = me.chain().latest().head;
  // A space line is id, authority revision, epoch and recipients, here 3 and 2 followed by key id,
  // kind and public key joined by slashes.
  const std::string spaceLine = uuid(AuthoredAccount::personalSpaceId()) + ":3:2:" +
                                AuthoredAccount::keyId(1).toText() + "/1/" + publicKey();
  const auto sha = [&](const std::string& text) { return platform::toHex(crypto->sha256(Bytes(text.begin(), text.end()))); };
  // These lines are shared by the cases below: a version tag, this device's key id, the head of
  // the own list as incarnation, seq and hash, then the personal space.
  const std::string prefix = "clearing-basis.v1\n" + keyText(1) + "\n" + std::to_string(head.incarnation) + ":" +
                             std::to_string(head.seq) + ":" + head.hash.toText() + "\n" + spaceLine + "\n";
  EXPECT_EQ(basisOf(views, noFamily()), sha(prefix + "no_family_list\nno_family"));
  // Without a family reply, the fourth read stands in as "held:fam". It must hash differently from
  // a confirmed "no_family", or a change between the two would go unnoticed.
  EXPECT_EQ(basisOf(views, ClearingReads{personalSpace(), std::nullopt, std::nullopt, "fam"}),
            sha(prefix + "no_family_list\nheld:fam"));

  // With a family list and a family: its head, then id, revision, sorted members and space.
  const encryption::VerifiedFamily listed = family({own, otherId});
  // With no recipients the family's space line ends in a bare colon, as in ":9:1:".
  Json familySpace{{"space_id", FAMILY_ID}, {"authority_revision", 9}, {"epoch", 1}, {"recipients", Json::array()}};
  // The members are given in a fixed order, while the expected text uses min and max. The reply's
  // order therefore must not affect the hash.
  Json status{{"family_id", FAMILY_ID}, {"membership_revision", 4}, {"members", members({OTHER_ID, accountId})}};
  EXPECT_EQ(basisOf({ownView(), familyView(listed)}, ClearingReads{personalSpace(), status, familySpace, std::nullopt}),
            sha(prefix + familyId.toText() + ":1:4:" + listed.head.hash.toText() + "\n" + FAMILY_ID + "\n4\n" +
                std::min<std::string>(accountId, OTHER_ID) + "," + std::max<std::string>(accountId, OTHER_ID) + "\n" +
                FAMILY_ID + ":9:1:"));
  // A member the family list lacks, or no family space reply: no basis.
  status["members"] = members({STRAY});
  EXPECT_FALSE(basisOf({ownView(), familyView(listed)}, ClearingReads{personalSpace(), status, familySpace, std::nullopt}));
  EXPECT_FALSE(basisOf(views, ClearingReads{personalSpace(), status, std::nullopt, std::nullopt}));

  // A server recipient the account state does not give, another key for this device, a list
  // not current: no basis.
  Json extra = personalSpace();
  // The public key is this device's own, so the unknown key id alone is enough to withhold the
  // basis.
  extra["recipients"].push_back(Json{{"key_id", STRAY}, {"kind", 1}, {"public_key", publicKey()}});
  EXPECT_FALSE(basisOf(views, ClearingReads{extra, Json(nullptr), std::nullopt, std::nullopt}));
  // Key id 1 is paired with the public key of key 2, so neither the list nor the server's
  // recipient agrees with what this device claims.
  EXPECT_FALSE(seeing(views, [&] { return clearing.basis(accountId, keyText(1), platform::toHex(me.x25519(2).view()), noFamily()); }));
  EXPECT_FALSE(basisOf({ownView(ListSync::INCOMPLETE), std::nullopt}, noFamily()));

  // Any queued list change: no basis, and a clean pass deletes the record.
  repo->putClearingRecord(accountId, ClearingRecord{std::string(64, 'a'), clock.load()});
  // A record is planted first so that its removal can be seen. The queued change concerns the own
  // list, though the pass itself still finds nothing to clear.
  listStore->putPending(accountId, PendingListOperation{"device_remove", ListKind::ACCOUNT, own, 1, me.versions[0], Json::object()});
  EXPECT_FALSE(basisOf(views, noFamily()));
  // The pass is clean, yet without a basis there is nothing to record it under, so the old record
  // has to go instead of staying beside a state it does not describe.
  EXPECT_TRUE(once(views, noFamily()).clean());
  EXPECT_FALSE(repo->clearingRecord(accountId));
}

TEST_F(RecipientClearingTest, UnlistedDevicesAreClearedAndRefusalsCollected) {
  // One device for each outcome: key 1 is listed and stays, STRAY is active but unlisted and is
  // cleared, and key 5 is already revoked and gets no call.
  replies["devices_list"] = Json{{"authority_revision", 7},
                                 {"devices", Json::array({Json{{"key_id", keyText(1)}, {"state", "active"}},
                                                          Json{{"key_id", STRAY}, {"state", "active"}},
                                                          Json{{"key_id", keyText(5)}, {"state", "revoked"}}})}};
  // At 25 hours old and with a made-up basis, this record cannot settle the pass.
  repo->putClearingRecord(accountId, ClearingRecord{std::string(64, 'a'), clock.load() - 25 * HOUR});
  const ClearingPass first = once({ownView(), std::nullopt}, noFamily());
  // A cleared device appears as its bare key id, whereas the family cases put "member:", "runner:"
  // or "personal:" in front.
  EXPECT_EQ(first, (ClearingPass{{STRAY}, {}, std::nullopt, true}));
  ASSERT_EQ(backendRpc->calls.size(), 2u);
  EXPECT_EQ(backendRpc->calls[1].function, "list_device_clear");
  // The revision is the one devices_list returned, so the server can refuse the clear if the
  // devices changed in between.
  EXPECT_EQ(backendRpc->calls[1].parameters.dump(), R"({"p_key_id":")" + std::string(STRAY) + R"(","p_expected_revision":7})");
  ASSERT_EQ(noticeStore->all(accountId).size(), 1u);
  EXPECT_EQ(noticeStore->all(accountId)[0].id, std::string("cleared:") + STRAY);
  // A pass that cleared something is not clean, so the next one has to look again.
  EXPECT_FALSE(repo->clearingRecord(accountId));

  // 409 and 403 are refusals: no notice, the pass goes on to the family cases.
  for (std::int32_t status : {409, 403}) {
    failures["list_device_clear"] = status;
    // The server also lists OTHER_ID and an enrolled runner, while the family list names just this
    // account and no runner. Both are therefore due for clearing after the refused device.
    scriptFamily(ENROLLMENT, 1, members({accountId, OTHER_ID}));
    backendRpc->calls.clear();
    const ClearingPass refused = pass({ownView(), familyView(family({own}))});
    EXPECT_EQ(refused.refused, std::vector<std::string>{STRAY});
    EXPECT_EQ(refused.cleared, (std::vector<std::string>{"member:" + std::string(OTHER_ID), "runner:" + std::string(ENROLLMENT)}));
    EXPECT_TRUE(refused.complete);
  }
  // One notice from the first pass plus one each for the member and the runner. The 403 round
  // clears the same two again and adds none, and the refused device adds none in either round.
  EXPECT_EQ(noticeStore->all(accountId).size(), 3u);

  // Any other failure ends the pass.
  failures["list_device_clear"] = 500;
  // A 500 says nothing about whether the clear was allowed, so it reaches the caller and is not
  // collected as a refusal.
  EXPECT_THROW(pass({ownView(), std::nullopt}), model::AccountRpcException);
}

// These checks come before any server call: a device that cannot rely on its own list must not
// clear others by it. The skip reason carries the list's sync state.
TEST_F(RecipientClearingTest, AnOwnListNotCurrentOrThisDeviceUnlistedSkipsThePass) {
  EXPECT_EQ(pass({ownView(ListSync::BEHIND), std::nullopt}), (ClearingPass{{}, {}, "own_list_behind", false}));
  EXPECT_EQ(pass({ownView(ListSync::CONFLICT), std::nullopt}).skipped, "own_list_conflict");
  // Key 9 is not in the authored account list, so this device is itself unlisted and the pass
  // stops even though the list is current.
  EXPECT_EQ(seeing({ownView(), std::nullopt}, [&] { return clearing.run(accountId, keyText(9), publicKey()); }),
            (ClearingPass{{}, {}, "device_unlisted", false}));
  EXPECT_TRUE(backendRpc->calls.empty());
  // A view that claims to be current but has no chain contradicts itself, so it throws where the
  // cases above skip.
  OwnAccountView chainless = ownView();
  chainless.chain.reset();
  EXPECT_THROW(pass({chainless, std::nullopt}), platform::IllegalStateError);
}

TEST_F(RecipientClearingTest, FamilyCasesRunInOrderAndTheRunnerOnlyWhenNothingNamesIt) {
  // The server lists this account, the family list does not: leaving, named by the account.
  scriptFamily(ENROLLMENT, 1, members({accountId}));
  // Replaces the null set by scriptFamily with an approved grant to STRAY, which gives the pass a
  // personal grant to clear first.
  replies["runner_personal_status"] =
      Json{{"recipient_key_id", STRAY}, {"state", "approved"}, {"revision", 6}};
  const ClearingPass left = pass({ownView(), familyView(family({otherId}))});
  // The order is personal grant, member, then runner. This account's own removal is reported like
  // any other member's.
  EXPECT_EQ(left.cleared, (std::vector<std::string>{"personal:" + std::string(ENROLLMENT), "member:" + std::string(accountId),
                                                    "runner:" + std::string(ENROLLMENT)}));
  // Each clear follows the status read it depends on. Removing this account goes through
  // family_leave, not through a call made on another member.
  EXPECT_EQ(functions(), (std::vector<std::string>{"devices_list", "runner_status", "runner_personal_status",
                                                   "list_runner_personal_clear", "space_status", "family_status",
                                                   "family_leave", "list_runner_clear"}));
  // Index 7 is the eighth call, list_runner_clear. Generation 3 comes from runner_status and ties
  // the clear to the enrollment that was looked at.
  EXPECT_EQ(backendRpc->calls[7].parameters.dump(), R"({"p_family_id":")" + std::string(FAMILY_ID) +
                                                        R"(","p_enrollment_id":")" + ENROLLMENT +
                                                        R"(","p_expected_generation":3})");

  // No runner clear for the listed enrollment, at epoch 0 or with a queued version naming it.
  AuthoredFamily authored(crypto, familyId, me);
  authored.runnerSet(me, 1);
  // The server will report this same enrollment id, so whether it is spared depends on the list,
  // the epoch or the queue.
  const std::string named = uuid(authored.current->state.runner->enrollmentId);
  struct Case {
    const char* name;
    std::optional<RunnerEntry> runner;
    std::int64_t epoch;
    bool queued;
  };
  // Each case has a single reason to spare the runner. The queued one must stay last, because its
  // pending change remains in the store and would also spare the runner in a case after it.
  for (const Case& c : {Case{"listed", authored.current->state.runner, 1, false}, Case{"epoch 0", std::nullopt, 0, false},
                        Case{"queued", std::nullopt, 1, true}}) {
    SCOPED_TRACE(c.name);
    if (c.queued) {
      listStore->putPending(accountId, PendingListOperation{"runner_set", ListKind::FAMILY, familyId, 1,
                                                            authored.versions.back(), Json::object()});
    }
    scriptFamily(named, c.epoch, members({accountId}));
    replies["runner_personal_status"] = Json(nullptr);
    backendRpc->calls.clear();
    // Finding nothing to do still counts as complete, because every comparison was made.
    EXPECT_EQ(pass({ownView(), familyView(family({own}, c.runner))}), (ClearingPass{{}, {}, std::nullopt, true}));
  }

  // A family list not current: only the personal grant is looked at.
  backendRpc->calls.clear();
  // Without a current family list, members and runner cannot be judged, so space_status and
  // family_status are not asked. Complete stays false to show that part was left out.
  EXPECT_EQ(pass({ownView(), familyView(family({own}), ListSync::BEHIND)}), (ClearingPass{{}, {}, std::nullopt, false}));
  EXPECT_EQ(functions(), (std::vector<std::string>{"devices_list", "runner_status", "runner_personal_status"}));
  // A family view without a verified list: devices only, incomplete.
  FamilyView unverified;
  unverified.familyId = familyId;
  EXPECT_EQ(pass({ownView(), unverified}), (ClearingPass{{}, {}, std::nullopt, false}));
}

}  // namespace
}  // namespace vorla::family::recipient_clearing_test

namespace vorla::family::recipient_clearing_test {
namespace {

TEST(ClearingPassValue, EqualityHashAndTextCoverEveryField) {
  const ClearingPass pass{{"device:a"}, {"runner"}, std::nullopt, true};
  EXPECT_EQ(platform::toText(pass), "ClearingPass(cleared=[device:a], refused=[runner], skipped=null, complete=true)");
  EXPECT_EQ(std::hash<ClearingPass>()(pass), std::hash<ClearingPass>()(ClearingPass{{"device:a"}, {"runner"}, std::nullopt, true}));
  // The first two keep the same strings but move them between cleared and refused, so a hash that
  // merely joined the two lists would collide. The last two change skipped and complete alone.
  const std::vector<ClearingPass> others{{{}, {"device:a", "runner"}, std::nullopt, true},
                                         {{"device:a", "runner"}, {}, std::nullopt, true},
                                         {{"device:a"}, {"runner"}, "settled", true},
                                         {{"device:a"}, {"runner"}, std::nullopt, false}};
  for (const auto& other : others) {
    EXPECT_NE(other, pass) << platform::toText(other);
    // Different values may share a hash in general, so this holds for these fixed examples and is
    // not a rule for every pair.
    EXPECT_NE(std::hash<ClearingPass>()(other), std::hash<ClearingPass>()(pass)) << platform::toText(other);
  }
  // Refused work is still outstanding, so one refusal is enough to make a pass not clean.
  EXPECT_FALSE(pass.clean());
  EXPECT_TRUE((ClearingPass{{}, {}, std::nullopt, true}).clean());
}

}  // namespace
}  // namespace vorla::family::recipient_clearing_test
