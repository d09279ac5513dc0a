// The devices repository over real verified own lists, a scripted backend for the activity,
// directory and removal procedures, and scripted access and sign-in states.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "platform/bytes/hex.hpp"
#include "shared/family/devices/devices_repo.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/family/tests/runner_fakes.hpp"
#include "shared/family/tests/scripted_rpc.hpp"
#include "testing/family_setup/devices_stand_in.hpp"

namespace vorla::family::devices_repo_test {
namespace {

using namespace testing;
using Json = platform::OrderedJson;
using namespace std::chrono_literals;

// Sign-in repository driven by hand: a test sets `current` to choose the signed-in account. The
// calls that would change an account or a session answer with a failed result and do not throw, so
// code under test that reached for one would see an ordinary failure.
class SignIn final : public account::IAuthRepo {
 public:
  platform::StateStream<std::optional<std::string>> heldAccountId() const override { return held.asStateStream(); }
  platform::StateStream<account::AuthState> state() const override {
    // The hook runs before the stream is handed out, so whatever it changes is already in force
    // when the caller reads the state. That lets a test slip an event in between two steps of a
    // refresh.
    if (onState) onState();
    return current.asStateStream();
  }
  account::AuthResult changeEmail(const std::string&) override { return unsupported(); }
  account::AuthResult clearLocalSession() override { return unsupported(); }
  std::optional<std::string> getCurrentToken() override { return std::nullopt; }
  std::optional<std::string> heldAccount() const override { return std::nullopt; }
  void initialize() override {}
  account::AuthResult logout() override { return unsupported(); }
  account::AuthResult logoutOtherSessions() override { return unsupported(); }
  platform::Result<bool> rejectSession(const std::string&) override { return platform::Result<bool>::success(false); }
  account::AuthResult resendEmailChange(const std::string&) override { return unsupported(); }
  account::AuthResult resendOTP(const std::string&) override { return unsupported(); }
  void retryInitialization() override {}
  account::AuthResult sendOTP(const std::string&) override { return unsupported(); }
  account::AuthResult verifyEmailChange(const std::string&, const std::string&) override { return unsupported(); }
  platform::Result<account::AuthUser> verifyOTP(const std::string&, const std::string&) override {
    // The error travels inside the result as an exception pointer; nothing is thrown at the caller
    // here.
    return platform::Result<account::AuthUser>::failure(std::make_exception_ptr(platform::UnsupportedOperationError()));
  }

  platform::MutableStateStream<account::AuthState> current{account::auth_state::Unauthenticated{}};
  platform::MutableStateStream<std::optional<std::string>> held{std::nullopt};
  // Runs at each look at the sign-in state (set only while no other thread looks).
  std::function<void()> onState;

 private:
  static account::AuthResult unsupported() {
    return account::AuthResult::failure(std::make_exception_ptr(platform::UnsupportedOperationError()));
  }
};

// Keeps the registration a repository makes instead of acting on it, so a test can inspect the
// options and then fire the refresh itself, on its own thread and at a moment it chooses.
class FollowerSpy final : public account::IAccountRefresh {
 public:
  void follow(account::FollowOptions options, Refresh refresh) override {
    // There is one slot: a second registration would replace the first.
    followed = options;
    follower = std::move(refresh);
  }
  std::optional<account::FollowOptions> followed;
  Refresh follower;
};

class DevicesRepoTest : public RepoFixture {
 protected:
  // The repository's collaborators here (no `labels`: no label verifies here); what it revokes
  // is added to `revoked` when given.
  DevicesRepo::Collaborators collaborators(std::vector<std::set<std::string>>* revoked = nullptr) {
    // The callback keeps the raw `revoked` pointer, so the vector must outlive the repository
    // built from this. Tests declare the vector first for that reason.
    return DevicesRepo::Collaborators{.rpc = rpc,
                                      .devices = deviceAccess,
                                      .crypto = crypto,
                                      .access = access,
                                      .auth = auth,
                                      .lists = repo,
                                      .revokeTokens = [revoked](const std::set<std::string>& ids) {
                                        if (revoked) revoked->push_back(ids);
                                      }};
  }
  DevicesRepoTest()
      : backendRpc(std::make_shared<ScriptedRpc>()),
        access(std::make_shared<account::AccountAccessRepo>()),
        auth(std::make_shared<SignIn>()),
        deviceAccess(std::make_shared<FakeDeviceAccess>(identity())) {
    // Device 2 joins before the list is published, so each test starts with keys 1 and 2 on the
    // account list.
    me.addDevice(2);
    publishOwn();
    backendRpc->handler = [this](const ScriptedRpc::Call& call) -> Json {
      if (call.function == "device_activity") return activityReply;
      // Each read of the directory moves the revision on, so the first answer is 11 (10 + 1) and
      // the next 12. A removal is accepted by `committed` only with the number handed out last,
      // which makes the expected revisions in the tests predictable.
      if (call.function == "devices_list") return Json{{"authority_revision", ++revision}, {"devices", Json::array()}};
      if (call.function == "list_device_revoke") return committed(call.parameters);
      return Json::object();
    };
    repo_ = std::make_shared<DevicesRepo>(
        DevicesRepo::Collaborators{.rpc = backendRpc,
                                   .devices = deviceAccess,
                                   .crypto = crypto,
                                   .access = access,
                                   .auth = auth,
                                   .lists = repo,
                                   // No `labels`: no label verifies here.
                                   .revokeTokens = [this](const std::set<std::string>& ids) {
                                     // Records first and then throws, so tests through `repo_` can
                                     // see the ids that were handed over and also check that a
                                     // failing push service does not turn a committed removal into
                                     // an error.
                                     revoked.push_back(ids);
                                     throw platform::IoError("push registration offline");
                                   }});
    ready();
  }

  static std::string keyText(std::uint8_t n) { return model::uuidFromBytes(AuthoredAccount::keyId(n).view()); }
  // This device is number 1. It is called from the constructor's initialiser list, before the
  // later members and the constructor body, so it may rely on base fixture state but not on what
  // this class sets up.
  FamilyDeviceIdentity identity() {
    return FamilyDeviceIdentity{accountId, uuid(AuthoredAccount::personalSpaceId()), keyText(1), Bytes(32, 1)};
  }
  void ready() { ready(accountId); }
  // Sets access and sign-in to the same account, because a refresh is refused when the two
  // disagree. Tests that need a mismatch change one of them afterwards.
  void ready(const std::string& account) {
    access->transition(model::account_access::SpaceReady{account, keyText(1), uuid(AuthoredAccount::personalSpaceId())});
    auth->current.set(account::auth_state::Authenticated{account::AuthUser{account, "a@example.com"}});
  }
  void publishOwn() {
    standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
  }
  // The backend's side of a removal: the version appended to the account list, its head returned.
  Json committed(const Json& parameters) {
    // Recorded before the revision check, so a refused attempt counts too. A test that expects a
    // given number of entries therefore also proves that no extra attempt was sent.
    revokeParameters.push_back(parameters);
    // Byte values arrive as text with a two-character `\x` prefix, which is cut off before
    // decoding: `\x0a1f` becomes the two bytes 0a and 1f.
    const auto hex = [](const Json& value) { return platform::fromHex(value.get<std::string>().substr(2)); };
    SignedVersion version{ListBytes(hex(parameters["p_body"])), ListBytes(hex(parameters["p_signature"]))};
    // Compares for equality: with 12 handed out last, a removal that carries 11 is answered with
    // 409 and leaves the list as it was.
    if (parameters["p_expected_revision"].get<std::int64_t>() != revision) throw model::AccountRpcException(409);
    // The version goes onto `me` first, then the whole chain replaces the server's list. `me` thus
    // stays the reference for what the server holds, and the head returned below is that of the
    // new version.
    me.accept(version, std::nullopt);
    standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
    const Head head = me.chain().latest().head;
    return Json{{"list", Json{{"incarnation", head.incarnation}, {"seq", head.seq}, {"hash", head.hash.toText()}}}};
  }
  // The two optional times are encoded differently when absent: `last_active_at` is present as
  // null, while `added_at` is left out altogether. The parser under test meets both forms.
  static Json entry(const std::string& key, bool signedIn, std::optional<std::string> lastActive = std::nullopt,
                    std::optional<std::string> added = std::nullopt) {
    Json out{{"key_id", key}, {"signed_in", signedIn}};
    out["last_active_at"] = lastActive ? Json(*lastActive) : Json(nullptr);
    if (added) out["added_at"] = *added;
    return out;
  }

  std::shared_ptr<ScriptedRpc> backendRpc;
  std::shared_ptr<account::AccountAccessRepo> access;
  std::shared_ptr<SignIn> auth;
  std::shared_ptr<FakeDeviceAccess> deviceAccess;
  // The repository under test. It is not `repo`, which is the lists repository handed to it as a
  // collaborator.
  std::shared_ptr<DevicesRepo> repo_;
  // Read afresh at each `device_activity` call, so assigning it changes what the next refresh
  // sees.
  Json activityReply = Json::array();
  // The directory revision handed out last; `devices_list` raises it and `committed` compares
  // against it.
  std::int64_t revision = 10;
  std::vector<Json> revokeParameters;
  // One set for each call of the push callback, so the tests can tell a single call with two ids
  // from two calls with one id each.
  std::vector<std::set<std::string>> revoked;
};

TEST_F(DevicesRepoTest, ASnapshotListsVerifiedDevicesThenUnverifiedEntries) {
  // A key that the account list does not name.
  const std::string stray = "60000000-0000-4000-8000-000000000006";
  // The stray entry comes first in the reply but is expected last in the snapshot: the order
  // follows the verified list, and entries it does not name are put after it.
  activityReply = Json::array({entry(stray, true, "2026-01-01T00:00:00Z", "2025-12-01T00:00:00Z"),
                               entry(keyText(1), true, "2026-01-02T00:00:00Z", "2025-01-01T00:00:00Z")});
  const DevicesSnapshot snapshot = repo_->refresh();
  // What a refresh returns is also what it publishes.
  EXPECT_EQ(repo_->snapshot().value(), snapshot);
  EXPECT_EQ(snapshot.currentDeviceId, keyText(1));
  // Two devices from the list plus the one stray entry.
  ASSERT_EQ(snapshot.trustedDevices.size(), 3u);
  const TrustedDevice& mine = snapshot.trustedDevices[0];
  EXPECT_EQ(mine.deviceId, keyText(1));
  EXPECT_EQ(mine.lastSeenAt, "2026-01-02T00:00:00Z");
  EXPECT_EQ(mine.createdAt, "2025-01-01T00:00:00Z");
  EXPECT_EQ(mine.signedIn, true);
  EXPECT_FALSE(mine.verifiedLabel);
  // A listed device without activity.
  EXPECT_EQ(snapshot.trustedDevices[1], (TrustedDevice{keyText(2), "", "", "", "", std::nullopt, "", DeviceListing::LISTED,
                                                       std::nullopt, std::nullopt}));
  // Of the stray's entry just the date it was added survives. Its activity time and signed-in flag
  // are dropped, as no verified list vouches for the device.
  EXPECT_EQ(snapshot.trustedDevices[2], (TrustedDevice{stray, "", "", "", "", std::nullopt, "2025-12-01T00:00:00Z",
                                                       DeviceListing::UNVERIFIED, std::nullopt, std::nullopt}));

  // 64 activity entries pass, 65 fail; this device missing from the list fails.
  activityReply = Json::array();
  for (int i = 0; i < 64; ++i) {
    // The ids are one byte repeated 16 times, from 0x80 to 0xbf, so the 64 differ from each other
    // and from the listed keys. Each one becomes an unverified row: 64 + 2 listed = 66.
    activityReply.push_back(entry(model::uuidFromBytes(Bytes(16, static_cast<std::uint8_t>(0x80 + i))), false));
  }
  EXPECT_EQ(repo_->refresh().trustedDevices.size(), 66u);
  // The 65th entry makes the whole refresh fail; the reply is not cut down to 64.
  activityReply.push_back(entry("70000000-0000-4000-8000-000000000007", false));
  EXPECT_THROW(repo_->refresh(), platform::IllegalStateError);
  // Emptied so that the next failure can come only from the missing device and not from the entry
  // limit.
  activityReply = Json::array();
  // The identity now carries key 9, which was never added to the list.
  deviceAccess->set(FamilyDeviceIdentity{accountId, uuid(AuthoredAccount::personalSpaceId()), keyText(9), Bytes(32, 9)});
  EXPECT_THROW(repo_->refresh(), platform::IllegalStateError);
}

TEST_F(DevicesRepoTest, RefreshesNeedAReadyAccountThatIsSignedIn) {
  FollowerSpy refreshes;
  // Registering is enough to learn the options; no refresh is started by it, as the empty call
  // list below confirms.
  repo_->followRefreshes(refreshes);
  ASSERT_TRUE(refreshes.followed);
  EXPECT_EQ(refreshes.followed->kinds, (std::set{space::AuthorityEventKind::DEVICES, space::AuthorityEventKind::LISTS}));
  EXPECT_FALSE(refreshes.followed->onForeground);
  // Idle before the first refresh.
  refreshes.follower(accountId, account::refresh_cause::Changed{{space::AuthorityEventKind::DEVICES}});
  EXPECT_TRUE(backendRpc->calls.empty());
  EXPECT_FALSE(repo_->snapshot().value());

  // Access still names the first account while the sign-in names another, and this mismatch alone
  // is enough for a refusal.
  auth->current.set(account::auth_state::Authenticated{account::AuthUser{OTHER_ID, "b@example.com"}});
  EXPECT_THROW(repo_->refresh(), platform::IllegalStateError);
  ready();
  repo_->refresh();
  // Cleared so that the count below covers the follower's refresh alone. That refresh makes one
  // backend call, for the activity; the list comes through the lists repository.
  backendRpc->calls.clear();
  refreshes.follower(accountId, account::refresh_cause::Changed{{space::AuthorityEventKind::DEVICES}});
  EXPECT_EQ(backendRpc->calls.size(), 1u);

  // An account switch empties the snapshot; no ready access fails as unfinished setup.
  access->transition(model::account_access::SpaceReady{OTHER_ID, keyText(1), uuid(AuthoredAccount::personalSpaceId())});
  // Waited for instead of read at once, because the repository clears its snapshot from a
  // subscription and may do so a little after the transition returns.
  EXPECT_FALSE(repo_->snapshot().waitUntil([](const auto& held) { return !held.has_value(); }));
  access->transition(model::account_access::Revoked{});
  // A try block instead of EXPECT_THROW, because the message is checked as well as the type. FAIL
  // covers the case where nothing is thrown.
  try {
    repo_->refresh();
    FAIL();
  } catch (const AccountSetupNotFinishedException& error) {
    EXPECT_STREQ(error.what(), "Account setup not finished");
  }
}

TEST_F(DevicesRepoTest, RevokingSignsTheRemovalCommitsItAndRefreshes) {
  const DevicesSnapshot snapshot = repo_->refresh();
  // This device cannot be removed through `revoke`; the refusal comes before anything is sent.
  // `removeSelf` is the way to do that.
  EXPECT_THROW(repo_->revoke(snapshot, keyText(1)), platform::IllegalArgumentError);
  EXPECT_TRUE(revokeParameters.empty());

  const DevicesRefresh after = repo_->revoke(snapshot, keyText(2));
  ASSERT_EQ(revokeParameters.size(), 1u);
  const Json& sent = revokeParameters[0];
  std::vector<std::string> keys;
  // The JSON type keeps insertion order, so this checks the order of the parameters as well as
  // their names.
  for (const auto& [key, _] : sent.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"p_key_id", "p_expected_revision", "p_body", "p_signature"}));
  EXPECT_EQ(sent["p_key_id"], keyText(2));
  // The fixture starts at 10 and the removal's own directory read raises it to 11. The refresh
  // before it did not read the directory.
  EXPECT_EQ(sent["p_expected_revision"], 11);
  // `committed` decoded the sent body and appended it to `me`, so the last version there, encoded
  // again, must match the text that was sent.
  EXPECT_EQ(sent["p_body"], "\\x" + me.versions.back().body.toText());
  EXPECT_EQ(sent["p_signature"], "\\x" + me.versions.back().signature.toText());
  EXPECT_EQ(revoked, (std::vector<std::set<std::string>>{{keyText(2)}}));
  // Succeeds although the push callback threw after recording the ids: the removal was already
  // committed by then.
  ASSERT_TRUE(after.isSuccess());
  ASSERT_EQ(after.getOrThrow().trustedDevices.size(), 1u);
  EXPECT_EQ(after.getOrThrow().trustedDevices[0].deviceId, keyText(1));
  // The local store has reached the same head as the server's chain, so the removal was committed
  // on both sides.
  EXPECT_EQ(listStore->latest(accountId, ListKind::ACCOUNT, own)->head, me.chain().latest().head);

  // Alone now: revoking the others removes nothing, still hands an empty set on.
  const auto [count, refreshed] = repo_->revokeOthers(after.getOrThrow());
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(refreshed.isSuccess());
  EXPECT_EQ(revoked.back(), std::set<std::string>{});
  EXPECT_EQ(revokeParameters.size(), 1u);
  // The last device is never removed.
  EXPECT_FALSE(repo_->removeSelf(accountId));
  EXPECT_EQ(revokeParameters.size(), 1u);
}

TEST_F(DevicesRepoTest, RemovingTheOthersOrThisDevice) {
  me.addDevice(3);
  publishOwn();
  const auto [count, refreshed] = repo_->revokeOthers(repo_->refresh());
  EXPECT_EQ(count, 2);
  ASSERT_EQ(revokeParameters.size(), 2u);
  // Each removal reads the directory again, so the second carries 12. Sending 11 twice would be
  // answered with 409.
  EXPECT_EQ(revokeParameters[0]["p_expected_revision"], 11);
  EXPECT_EQ(revokeParameters[1]["p_expected_revision"], 12);
  // Both ids arrive in one call, after the two removals.
  EXPECT_EQ(revoked.back(), (std::set<std::string>{keyText(2), keyText(3)}));
  ASSERT_TRUE(refreshed.isSuccess());
  EXPECT_EQ(refreshed.getOrThrow().trustedDevices.size(), 1u);

  // The removals left key 1 alone, and the last device may not remove itself. Device 4 is added so
  // that `removeSelf` has something to leave behind.
  me.addDevice(4);
  publishOwn();
  EXPECT_TRUE(repo_->removeSelf(accountId));
  EXPECT_EQ(revokeParameters.back()["p_key_id"], keyText(1));

  // An own list that is behind is refused.
  OwnAccountView behind{own, 1, ListSync::BEHIND, me.chain(), false};
  EXPECT_THROW(withSharedListViews([&] {
                 // The view is offered inside the shared scope in which `removeSelf` then runs, so
                 // that it finds the stale view there. The exception passes out through the scope
                 // to the check.
                 SharedListViews::current()->offer(accountId, listStore->writeCount(), {behind, std::nullopt});
                 return repo_->removeSelf(accountId);
               }),
               ListUnverifiedException);
}

// End to end on the stand-ins: this device (A) revokes device B; the backend appends the
// signed version, the list commits here, and the refreshed snapshot lists A alone.
TEST_F(DevicesRepoTest, RevokingOnTheStandInsCommitsTheListAndLeavesThisDeviceAlone) {
  localservices::DevicesStandIn devicesStandIn(backend, standIn);
  // The directory starts at revision 5, the last argument, which the stale answer and the final
  // revision below are measured against.
  devicesStandIn.setDevices(accountId, {{keyText(1), "active", true, "2026-12-18T09:00:00Z", "2026-01-01T00:00:00Z"},
                                        {keyText(2), "active", false, std::nullopt, "2026-02-01T00:00:00Z"}},
                            5);
  std::vector<std::set<std::string>> pushRevoked;
  DevicesRepo devices(collaborators(&pushRevoked));
  const DevicesSnapshot before = devices.refresh();
  ASSERT_EQ(before.trustedDevices.size(), 2u);
  EXPECT_EQ(before.trustedDevices[1].signedIn, false);
  // Device 2 is signed out and has no activity time, so its label falls back to the date it was
  // added: 2026-02-01 in UTC reads "Feb 1".
  EXPECT_EQ(before.trustedDevices[1].activityLabel(platform::Instant(std::chrono::milliseconds(1781533800000)), platform::TimeZone::utc()),
            "Signed out \u00b7 added Feb 1");

  // A stale revision is refused before anything is committed.
  devicesStandIn.script("devices_list", [](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    // The scripted answer says 4 while the directory stands at 5, so the removal goes out with an
    // outdated revision and is refused.
    return localservices::Reply{200, R"({"authority_revision":4,"devices":[]})"};
  });
  EXPECT_THROW(devices.revoke(before, keyText(2)), model::AccountRpcException);
  devicesStandIn.allow("devices_list");

  // The snapshot from before the refused attempt still serves, as that attempt changed nothing.
  const DevicesRefresh after = devices.revoke(before, keyText(2));
  ASSERT_TRUE(after.isSuccess());
  ASSERT_EQ(after.getOrThrow().trustedDevices.size(), 1u);
  EXPECT_EQ(after.getOrThrow().trustedDevices[0].deviceId, keyText(1));
  // From 5 to 6: one step for the one removal that went through, none for the refused one.
  EXPECT_EQ(devicesStandIn.authorityRevision(accountId), 6);
  EXPECT_EQ(devicesStandIn.devices(accountId)[1].state, "revoked");
  // A single set, so the refused attempt did not revoke any push registration.
  EXPECT_EQ(pushRevoked, (std::vector<std::set<std::string>>{{keyText(2)}}));
  const std::optional<StoredList> stored = listStore->latest(accountId, ListKind::ACCOUNT, own);
  ASSERT_TRUE(stored);
  // The removal is one new version on a list that stood at 2 with both devices on it.
  EXPECT_EQ(stored->head.seq, 3u);
}

// The stand-ins' directory, with no devices set for the account, holds the devices its verified
// list names, as the backend registers each device that joins it; a removed one stays, revoked.
TEST_F(DevicesRepoTest, TheStandInsDirectoryHoldsTheDevicesTheAccountListNames) {
  localservices::DevicesStandIn devicesStandIn(backend, standIn);
  DevicesRepo devices(collaborators());
  const DevicesSnapshot before = devices.refresh();
  ASSERT_EQ(before.trustedDevices.size(), 2u);
  EXPECT_EQ(before.trustedDevices[0].deviceId, keyText(1));
  EXPECT_EQ(before.trustedDevices[1].deviceId, keyText(2));
  // Read again, the directory names each device once.
  ASSERT_EQ(devices.refresh().trustedDevices.size(), 2u);

  const DevicesRefresh after = devices.revoke(before, keyText(2));
  ASSERT_TRUE(after.isSuccess());
  ASSERT_EQ(after.getOrThrow().trustedDevices.size(), 1u);
  const auto directory = devicesStandIn.devices(accountId);
  // The directory keeps two rows while the snapshot shows one: a removal changes the state of a
  // row and does not delete it.
  ASSERT_EQ(directory.size(), 2u);
  EXPECT_EQ(directory[0].state, "active");
  EXPECT_EQ(directory[1].keyId, keyText(2));
  EXPECT_EQ(directory[1].state, "revoked");
}

// End to end on the stand-ins, a family account with two devices: signing out the other device
// commits its removal here, then the family's reference to the account's new head, and the
// refreshed snapshot lists this device alone.
TEST_F(DevicesRepoTest, SigningOutTheOthersOnTheStandInsCommitsTheRemovalAndItsReferenceUpdate) {
  standIn.grant(accountId, ListKind::FAMILY, familyId);
  // Authored from `me` as it stands, so the family's reference to this account starts at the
  // list's head before the removal.
  const AuthoredFamily family(crypto, familyId, me);
  keepFamily(family.versions);
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  localservices::DevicesStandIn devicesStandIn(backend, standIn);
  devicesStandIn.setDevices(accountId, {{keyText(1), "active", true, "2026-12-18T09:00:00Z", "2026-01-01T00:00:00Z"},
                                        {keyText(2), "active", true, std::nullopt, "2026-02-01T00:00:00Z"}},
                            5);
  DevicesRepo devices(collaborators());
  const DevicesSnapshot before = devices.refresh();
  ASSERT_EQ(before.trustedDevices.size(), 2u);
  // Taken before the removal, so the check below measures the one version it adds.
  const std::uint64_t seqBefore = listStore->latest(accountId, ListKind::ACCOUNT, own)->head.seq;

  const auto [count, after] = devices.revokeOthers(before);
  EXPECT_EQ(count, 1);
  ASSERT_TRUE(after.isSuccess());
  ASSERT_EQ(after.getOrThrow().trustedDevices.size(), 1u);
  EXPECT_EQ(after.getOrThrow().trustedDevices[0].deviceId, keyText(1));
  EXPECT_EQ(devicesStandIn.devices(accountId)[1].state, "revoked");
  const std::optional<StoredList> stored = listStore->latest(accountId, ListKind::ACCOUNT, own);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->head.seq, seqBefore + 1);  // the removal, committed here as revoke's is
  // The family list moved this account's reference to that head, on the server and here.
  const std::optional<StoredList> familyList = storedFamily();
  ASSERT_TRUE(familyList);
  // The family list was seeded with one version, and the reference update is the second.
  EXPECT_EQ(familyList->head.seq, 2u);
  const encryption::Body update = codec.decode(familyList->bodies.back().body.view());
  EXPECT_EQ(update.change, encryption::Change::REF_UPDATE);
  const auto member = std::get<encryption::FamilyState>(update.state).member(me.id);
  ASSERT_TRUE(member);
  EXPECT_EQ(member->refHead, stored->head);
  // The account's removal goes through `list_device_revoke`, so the single append counted here is
  // the family's reference update.
  EXPECT_EQ(calls("list_append"), 1u);
}

// The removal is committed when the family reference is to follow it: a failure there (the
// lists unreadable for a moment) leaves revoke and revokeOthers reporting the removal they made,
// its push registrations revoked, and the next follow moves the reference.
TEST_F(DevicesRepoTest, AReferenceThatCannotFollowYetLeavesTheRemovalReported) {
  standIn.grant(accountId, ListKind::FAMILY, familyId);
  const AuthoredFamily family(crypto, familyId, me);
  keepFamily(family.versions);
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  // Three devices give each of the two cases below one to remove: the first takes 2, which leaves
  // 3 as the only other device for the second.
  me.addDevice(3);
  publishOwn();
  localservices::DevicesStandIn devicesStandIn(backend, standIn);
  devicesStandIn.setDevices(accountId, {{keyText(1), "active", true, std::nullopt, std::nullopt},
                                        {keyText(2), "active", true, std::nullopt, std::nullopt},
                                        {keyText(3), "active", true, std::nullopt, std::nullopt}},
                            5);
  std::vector<std::set<std::string>> pushRevoked;
  DevicesRepo devices(collaborators(&pushRevoked));
  // Once a removal is appended, the next read of the list heads fails.
  bool refuseNextRead = false;
  devicesStandIn.script("list_device_revoke", [&](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    refuseNextRead = true;
    return std::nullopt;
  });
  standIn.script("list_heads", [&](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    // The exchange clears the flag as it reads it, so just the first read after a removal fails.
    // The refresh that follows, and the later follow, get real answers.
    if (!std::exchange(refuseNextRead, false)) return std::nullopt;
    return localservices::Reply{500, R"({"message":"unavailable"})"};
  });
  // Reads the views anew at each call, so it shows where the family's reference points at that
  // moment.
  const auto reference = [&] { return repo->views(accountId).second->family->state.member(own)->refHead; };
  const struct {
    const char* name;
    std::function<std::int32_t(const DevicesSnapshot&)> remove;
    std::string removed;
  } cases[] = {
      {"revoke", [&](const DevicesSnapshot& shown) { return devices.revoke(shown, keyText(2)).isSuccess() ? 1 : -1; },
       keyText(2)},
      {"revokeOthers", [&](const DevicesSnapshot& shown) { return devices.revokeOthers(shown).first; }, keyText(3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pushRevoked.clear();
    // Taken before the removal: the reference must still equal this afterwards, while the
    // account's head has moved past it.
    const Head referred = reference();
    std::int32_t removed = 0;
    ASSERT_NO_THROW(removed = c.remove(devices.refresh()));
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(pushRevoked, (std::vector<std::set<std::string>>{{c.removed}}));
    const Head head = listStore->latest(accountId, ListKind::ACCOUNT, own)->head;
    EXPECT_NE(head, referred);
    EXPECT_EQ(reference(), referred) << "the reference was not expected to follow yet";
    // With the lists readable again, one follow brings the reference up to the head. The next case
    // then starts from a reference that is up to date.
    ListFlows(repo, crypto).followOwnHead(accountId, keyText(1), Bytes(32, 1));
    EXPECT_EQ(reference(), head);
  }
}

// Signing out between the last checks of a refresh and its publication: the subscription has
// already cleared the snapshot, so the refresh must not put the old account's back.
TEST_F(DevicesRepoTest, ASnapshotReadUnderAnAccessThatEndedIsNotPublished) {
  // Work given to this dispatcher waits for `drain`, so the test decides exactly when the
  // subscription gets to clear the snapshot.
  auto dispatcher = std::make_shared<platform::ManualDispatcher>();
  DevicesRepo devices(DevicesRepo::Collaborators{.rpc = backendRpc,
                                                 .devices = deviceAccess,
                                                 .crypto = crypto,
                                                 .access = access,
                                                 .auth = auth,
                                                 .lists = repo,
                                                 // No `labels`: no label verifies here.
                                                 .revokeTokens = [](const std::set<std::string>&) {},
                                                 .dispatcher = dispatcher});
  // Runs what the construction queued, so that the drain inside the hook handles the revocation
  // and not leftovers.
  dispatcher->drain();
  int looks = 0;
  auth->onState = [&] {
    // The second look comes after the list and the activity were read and the access checked.
    if (++looks != 2) return;
    access->transition(model::account_access::Revoked{});
    // Drained on the spot: the clearing has already happened when the refresh goes on, so nothing
    // would remove a snapshot that it published afterwards.
    dispatcher->drain();
  };
  EXPECT_THROW(devices.refresh(), platform::IllegalStateError);
  // The hook refers to locals of this test, while the sign-in object belongs to the fixture and
  // outlives them.
  auth->onState = nullptr;
  // Ties the test to the number of looks a refresh takes. If a change to the refresh alters it,
  // this fails, and the look at which access ends must be chosen again.
  EXPECT_EQ(looks, 2);
  dispatcher->drain();
  EXPECT_FALSE(devices.snapshot().value());
}

using DevicesRepoThreads = DevicesRepoTest;

// A refresh that read the list before a removal and ends after the removal's own refresh
// leaves the newer snapshot in place.
TEST_F(DevicesRepoThreads, AnOlderRefreshNeverReplacesANewerSnapshot) {
  const DevicesSnapshot before = repo_->refresh();
  ASSERT_EQ(before.trustedDevices.size(), 2u);
  // Two signals: `inside` tells the test that the older refresh has reached its activity call, and
  // `release` lets that refresh go on.
  std::promise<void> inside;
  std::future<void> entered = inside.get_future();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> activityCalls{0};
  // Copied before the handler is replaced, and captured by value, so the new handler can pass
  // calls on without calling itself.
  const auto plain = backendRpc->handler;
  backendRpc->handler = [&, plain](const ScriptedRpc::Call& call) -> Json {
    // Holds just the first activity call. The second one comes from the removal's own refresh and
    // must pass, or `revoke` would wait for a release that follows it.
    if (call.function == "device_activity" && activityCalls++ == 0) {
      inside.set_value();
      released.wait();
    }
    return plain(call);
  };
  // The async policy forces a thread of its own. A deferred task would start only at `get`, and
  // the wait below would never end.
  std::future<DevicesSnapshot> older = std::async(std::launch::async, [&] { return repo_->refresh(); });
  entered.wait();
  std::optional<DevicesRefresh> after;
  try {
    after = repo_->revoke(before, keyText(2));
  } catch (...) {
    // Needed before rethrowing: the destructor of a future from `std::async` waits for its task,
    // so a refresh still held here would hang the test instead of letting it fail.
    release.set_value();
    throw;
  }
  release.set_value();
  // It answers what it read, but the held snapshot is the removal's.
  EXPECT_EQ(older.get().trustedDevices.size(), 2u);
  ASSERT_TRUE(after->isSuccess());
  ASSERT_EQ(after->getOrThrow().trustedDevices.size(), 1u);
  const std::optional<DevicesSnapshot> held = repo_->snapshot().value();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->trustedDevices.size(), 1u);
  EXPECT_TRUE(*held == after->getOrThrow());
}

// Readers look at the snapshot while refreshes, removals and access changes update it: a held
// snapshot is always this account's, lists this device first, and never again lists a device
// once a refresh after its removal has returned; once access ends, nothing stays held.
TEST_F(DevicesRepoThreads, TheSnapshotStaysSoundWhileRefreshesRemovalsAndAccessChangesRace) {
  me.addDevice(3);
  me.addDevice(4);
  publishOwn();
  const DevicesSnapshot first = repo_->refresh();
  ASSERT_EQ(first.trustedDevices.size(), 4u);
  const std::string space = uuid(AuthoredAccount::personalSpaceId());

  // Switching has its own flag because it must end first: the last refreshes need a steady access
  // while the readers are still looking.
  std::atomic<bool> stopReading{false};
  std::atomic<bool> stopSwitching{false};
  // Indexed by device number, so device 4 is `gone[4]`. Slots 0 and 1 stay unused, as device 1 is
  // never removed.
  std::array<std::atomic<bool>, 5> gone{};
  std::atomic<int> unsound{0};
  std::atomic<int> looks{0};
  const auto lists = [](const DevicesSnapshot& snapshot, const std::string& id) {
    return std::any_of(snapshot.trustedDevices.begin(), snapshot.trustedDevices.end(),
                       [&](const TrustedDevice& device) { return device.deviceId == id; });
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&] {
      while (!stopReading) {
        std::array<bool, 5> goneBefore{};
        // The flags are read before the snapshot. Read afterwards, a device could be marked gone
        // in between, and a snapshot that was correct when taken would be counted as unsound.
        for (std::size_t n = 2; n < 5; ++n) goneBefore[n] = gone[n];
        const std::optional<DevicesSnapshot> held = repo_->snapshot().value();
        ++looks;
        // Holding nothing is allowed at any time, since the switcher keeps ending the access.
        if (!held) continue;
        bool sound = held->accountId == accountId && held->currentDeviceId == keyText(1) &&
                     !held->trustedDevices.empty() && held->trustedDevices[0].deviceId == keyText(1);
        for (std::size_t n = 2; n < 5; ++n) sound = sound && !(goneBefore[n] && lists(*held, keyText(static_cast<std::uint8_t>(n))));
        if (!sound) ++unsound;
      }
    });
    threads.emplace_back([&] {
      while (!stopReading) {
        // The two exceptions caught are what a refresh throws while access is elsewhere. Another
        // type would escape the thread and end the process, so an unexpected failure cannot go
        // unnoticed.
        try {
          repo_->refresh();
        } catch (const platform::IllegalStateError&) {
        } catch (const AccountSetupNotFinishedException&) {
        }
      }
    });
  }
  std::thread switcher([&] {
    for (int i = 0; !stopSwitching; ++i) {
      // Cycles through this account, another account and no access, so refreshes are cut off by a
      // switch as well as by a revocation.
      switch (i % 3) {
        case 0: access->transition(model::account_access::SpaceReady{accountId, keyText(1), space}); break;
        case 1: access->transition(model::account_access::SpaceReady{OTHER_ID, keyText(1), space}); break;
        default: access->transition(model::account_access::Revoked{}); break;
      }
      std::this_thread::yield();
    }
    // Wherever the cycle stopped, access ends on this account. Without that, `refreshed` below
    // could retry forever.
    access->transition(model::account_access::SpaceReady{accountId, keyText(1), space});
  });

  // Retried while the access is elsewhere; a removal that went through is marked gone only
  // once a refresh that started after it has returned.
  const auto refreshed = [&] {
    for (;;) {
      try {
        return repo_->refresh();
      } catch (const platform::IllegalStateError&) {
      } catch (const AccountSetupNotFinishedException&) {
      }
    }
  };
  const auto retried = [&](const std::function<void()>& removal) {
    for (;;) {
      try {
        removal();
        return;
      } catch (const platform::IllegalStateError&) {
      } catch (const AccountSetupNotFinishedException&) {
      }
    }
  };
  for (std::uint8_t n : {2, 3}) {
    // `first` goes on being used although it soon lists devices that are gone; a removal works
    // against the current list and not against the rows shown.
    retried([&] { repo_->revoke(first, keyText(n)); });
    EXPECT_FALSE(lists(refreshed(), keyText(n)));
    // Set only after a refresh begun after the removal has returned, which is the point from which
    // the readers may demand that the device stays away.
    gone[n] = true;
  }
  // `first` still names devices 2, 3 and 4, but two of them are gone, so one removal is counted
  // and not three.
  retried([&] { EXPECT_EQ(repo_->revokeOthers(first).first, 1); });
  EXPECT_FALSE(lists(refreshed(), keyText(4)));
  gone[4] = true;

  stopSwitching = true;
  switcher.join();
  EXPECT_EQ(refreshed().trustedDevices.size(), 1u);
  // Access ends while the refreshes still run.
  access->transition(model::account_access::Revoked{});
  // Gives the refreshes that are still running time to try to publish under the ended access,
  // which is what the last check is about.
  std::this_thread::sleep_for(20ms);
  stopReading = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(unsound, 0);
  // Guards against an empty pass: no unsound snapshot means nothing if the readers never looked.
  EXPECT_GT(looks, 0);
  // One request for each removed device, so none of the retries sent a removal a second time.
  EXPECT_EQ(revokeParameters.size(), 3u);
  // The clearing may arrive after the threads have ended, so it is polled for. The limit turns a
  // snapshot that stays held into a failed check instead of an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (repo_->snapshot().value() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(repo_->snapshot().value());
}

}  // namespace
}  // namespace vorla::family::devices_repo_test
