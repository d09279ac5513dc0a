// The push-token records over the space records' stand-in, through the real record reader and
// writer: what is written, when nothing is, and what revocations touch.
#include "shared/services/push/push_token_records.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/json/json.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/services/push/push_registration_repo.hpp"
#include "shared/space/tests/record_io_world.hpp"

namespace vorla::services::push_token_records_test {
namespace {

using namespace std::chrono_literals;
using namespace space::testing_support;
using platform::Bytes;

constexpr const char* kObject = "a1300000-0000-4000-8000-000000000001";
constexpr const char* kSecondObject = "a1300000-0000-4000-8000-000000000002";
// 64 characters, the length of a published key in hex.
const std::string kKey(64, 'a');

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Byte and string items share one map, so a value stored one way can be retrieved the other way.
// The tests reach into the map to plant a marker or to see that it is gone.
class MemoryStorage final : public lumar::ISecureStorage {
 public:
  void clear() override { items.clear(); }
  void deleteItem(const std::string& key) override { items.erase(key); }
  bool exists(const std::string& key) override { return items.contains(key); }
  std::optional<Bytes> retrieve(const std::string& key) override {
    auto found = items.find(key);
    if (found == items.end()) return std::nullopt;
    return Bytes(found->second.begin(), found->second.end());
  }
  std::optional<std::string> retrieveString(const std::string& key) override {
    auto found = items.find(key);
    if (found == items.end()) return std::nullopt;
    return found->second;
  }
  void store(const std::string& key, const Bytes& data) override { items[key] = text(data); }
  void storeString(const std::string& key, const std::string& value) override { items[key] = value; }

  std::map<std::string, std::string> items;
};

// Publishes the key a test sets; counts the forgets.
class SetKeys final : public IPushPreviewKeys {
 public:
  // A null key plays a publish that failed; the account is not looked at.
  std::optional<std::string> publish(const std::string&) override { return key; }
  void forget() override { ++forgets; }

  std::optional<std::string> key = kKey;
  int forgets = 0;
};

// Agrees with payloadOf in token, platform, environment, app version and zone, so a test that
// plants such a record and then registers changes only what it means to change.
PushRegistration registration(std::string token = "endpoint-1") {
  return PushRegistration{std::move(token), PushPlatform::MACOS, ApnsEnvironment::PRODUCTION, "2.0.0",
                          "Europe/Berlin"};
}

// Its creation date lies before the fixture's clock, which lets a test tell a kept created_at from
// a new one. The default last_seen_at is the clock's starting time.
PushTokenPayload payloadOf(const std::string& deviceKeyId, PushTokenState state,
                           const std::string& lastSeenAt = "2026-12-19T10:00:00Z") {
  return PushTokenPayload(deviceKeyId, "endpoint-1", PushPlatform::MACOS, ApnsEnvironment::PRODUCTION, "2.0.0",
                          "2026-12-01T10:00:00Z", lastSeenAt, state, "Europe/Berlin", kKey);
}

class PushTokenRecordsTest : public ::testing::Test, public RecordIoWorld {
 public:
  PushTokenRecordsTest() {
    world.lists->own = world.accountList.head;
    // The personal space stands at epoch 1, and the envelope put next is for that same epoch.
    standIn.spaceStatus(kPersonal, {.epoch = 1, .authorityRevision = 3});
    standIn.putEnvelope(world.envelope(kPersonal, 1));
    // Built in the constructor body, when all members it uses exist. Ids come from a fixed list,
    // and at() throws once the list is used up, so an id drawn unexpectedly fails the test.
    pushRecords = std::make_shared<PushTokenRecords>(
        writer, reader, storage, [this] { return clock.now(); },
        [this] { return ids.at(nextId++); }, keys);
  }

  // Gives the decrypted body as text and not as a payload, so a test can compare the exact JSON;
  // absent when there is no record.
  std::optional<std::string> body(const std::string& objectId) {
    return reader->readCurrent(accountId, kPersonal, objectId,
                               [](const space::SpaceRecordMetadata&, const Bytes& payload) { return text(payload); });
  }
  PushTokenPayload stored(const std::string& objectId) {
    const std::optional<std::string> found = body(objectId);
    EXPECT_TRUE(found);
    return PushTokenPayload::decode(platform::Bytes(found->begin(), found->end()));
  }
  // Writes a record of this space directly, as another device (or an older build) would.
  void put(const std::string& objectId, std::int64_t expected, const std::string& plaintext) {
    Bytes bytes(plaintext.begin(), plaintext.end());
    // Goes past PushTokenRecords, so neither the marker nor the keys change. The record has no
    // parent, because read() refuses one that has. The expected revision is 0 for a new record.
    writer->put(accountId, {kPersonal, objectId, space::SpaceRecordKind::PUSH_TOKEN, std::nullopt}, expected, bytes);
  }
  void put(const std::string& objectId, const PushTokenPayload& payload) { put(objectId, 0, text(payload.encode())); }
  std::int64_t revisionOf(const std::string& objectId) {
    // A missing record reads as -1, which cannot be mistaken for a stored revision: the first
    // write, made with expected revision 0, gives revision 1.
    return pushRecords->read(accountId, kPersonal, objectId).value_or(PushTokenRecords::Current{-1, {}}).revision;
  }
  // The expected revision of each write in order. It includes those made by put(), since both go
  // through the same writer; tests that plant records have to count them in.
  std::vector<std::int64_t> putRevisions() {
    std::vector<std::int64_t> revisions;
    for (const auto& call : standIn.calls("record_put")) revisions.push_back(call.at("p_expected_record_revision"));
    return revisions;
  }
  PushRegistrationResult registerNow(const PushRegistration& r = registration()) {
    return pushRecords->registerDevice(accountId, kPersonal, kKeyId, r);
  }
  // Throws when no marker is stored.
  std::string marker() { return storage->items.at(std::string(PushTokenRecords::kMarkerPrefix) + accountId); }

  // Moves only when a test sets or advances it, so the times in the bodies are exact.
  platform::ManualWallClock clock{platform::parseInstant("2026-12-19T10:00:00Z")};
  std::vector<std::string> ids{kObject, kSecondObject};
  std::size_t nextId = 0;
  std::shared_ptr<MemoryStorage> storage = std::make_shared<MemoryStorage>();
  std::shared_ptr<SetKeys> keys = std::make_shared<SetKeys>();
  // Reader and writer are built from members of RecordIoWorld, a base class and therefore complete
  // before these initialisers run. Both work over the same backend, so the reader sees what the
  // writer stored.
  std::shared_ptr<space::SpaceRecordReader> reader = std::make_shared<space::SpaceRecordReader>(
      records, devices, spy, world.lists, [](const space::SkippedRecordException&) {}, currentAccount());
  std::shared_ptr<space::SpaceRecordWriter> writer = std::make_shared<space::SpaceRecordWriter>(
      space::SpaceRecordWriter::Collaborators{.rpc = rpc,
                                              .backend = records,
                                              .devices = devices,
                                              .crypto = spy,
                                              .lists = world.lists,
                                              .onOwnWrite = [](const std::string&, const space::OwnWrite&) {},
                                              .currentAccount = currentAccount()});
  // Stays null until the constructor body fills it.
  std::shared_ptr<PushTokenRecords> pushRecords;
};

TEST_F(PushTokenRecordsTest, TheFirstRegistrationWritesTheWholeBodyAtRevisionZero) {
  EXPECT_EQ(registerNow(), PushRegistrationResult::WRITTEN);
  EXPECT_EQ(marker(), kObject);
  // Expected revision 0 says that the record must not exist yet.
  EXPECT_EQ(putRevisions(), (std::vector<std::int64_t>{0}));
  // Compared as text, so a change in the order or the spelling of the fields shows as well. Both
  // times are the clock's, since the record is new.
  EXPECT_EQ(body(kObject),
            "{\"version\":1,\"device_key_id\":\"" + std::string(kKeyId) +
                "\",\"token\":\"endpoint-1\",\"platform\":\"macos\",\"apns_environment\":\"production\","
                "\"app_version\":\"2.0.0\",\"created_at\":\"2026-12-19T10:00:00Z\","
                "\"last_seen_at\":\"2026-12-19T10:00:00Z\",\"state\":\"active\",\"time_zone\":\"Europe/Berlin\","
                "\"push_public_key\":\"" + kKey + "\"}");
}

// Each case registers once to get a fresh record, makes one change, registers again and checks the
// result against the record before.
TEST_F(PushTokenRecordsTest, ALaterRegistrationRewritesOnlyWhatIsStaleOrChanged) {
  struct Case {
    const char* name;
    std::function<void(PushTokenRecordsTest&, PushRegistration&)> change;
    PushRegistrationResult result;
  };
  // The age limit includes its boundary: 23 h keep the record, exactly 24 h rewrite it. A changed
  // zone alone is not worth a write, and a publish that gives no key does not count as a changed
  // key. With the clock set back an hour the record's age is negative, which counts as fresh.
  const std::vector<Case> cases{
      {"identical within a day", [](auto& t, auto&) { t.clock.advance(23h); }, PushRegistrationResult::UNCHANGED},
      {"identical after a day", [](auto& t, auto&) { t.clock.advance(24h); }, PushRegistrationResult::WRITTEN},
      {"another app version", [](auto&, auto& r) { r.appVersion = "2.1.0"; }, PushRegistrationResult::WRITTEN},
      {"another environment", [](auto&, auto& r) { r.apnsEnvironment = ApnsEnvironment::SANDBOX; },
       PushRegistrationResult::WRITTEN},
      {"another published key", [](auto& t, auto&) { t.keys->key = std::string(64, 'b'); },
       PushRegistrationResult::WRITTEN},
      {"another zone only", [](auto&, auto& r) { r.timeZone = "Asia/Tokyo"; }, PushRegistrationResult::UNCHANGED},
      {"no key published this time", [](auto& t, auto&) { t.keys->key.reset(); }, PushRegistrationResult::UNCHANGED},
      {"a last_seen_at later than now", [](auto& t, auto&) { t.clock.advance(-1h); },
       PushRegistrationResult::UNCHANGED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the case before did to the key and the clock. The record and its marker stay, so
    // the revisions keep growing from case to case and are compared with the one read below.
    keys->key = kKey;
    clock.set(platform::parseInstant("2026-12-19T10:00:00Z"));
    // The stored record is missing or stale here: the first registration always writes.
    ASSERT_EQ(registerNow(), PushRegistrationResult::WRITTEN);
    const std::int64_t revision = revisionOf(kObject);
    const PushTokenPayload before = stored(kObject);
    PushRegistration next = registration();
    c.change(*this, next);
    EXPECT_EQ(registerNow(next), c.result);
    if (c.result == PushRegistrationResult::WRITTEN) {
      // A rewrite raises the revision by one and names the revision it found as the expected one.
      EXPECT_EQ(revisionOf(kObject), revision + 1);
      EXPECT_EQ(putRevisions().back(), revision);
      const PushTokenPayload after = stored(kObject);
      // created_at survives a rewrite, while last_seen_at moves to the current time.
      EXPECT_EQ(after.createdAt(), before.createdAt());
      EXPECT_EQ(after.lastSeenAt(), platform::formatInstant(clock.now()));
      EXPECT_EQ(after.appVersion(), next.appVersion);
    } else {
      EXPECT_EQ(revisionOf(kObject), revision);
      // The whole payload is compared, so not even last_seen_at may move.
      EXPECT_EQ(stored(kObject), before);
    }
    // Stale again for the next case.
    put(kObject, revisionOf(kObject),
        text(payloadOf(kKeyId, PushTokenState::ACTIVE, "2000-01-01T00:00:00Z").encode()));
  }
  // Still the first id: no round drew another one.
  EXPECT_EQ(marker(), kObject);
}

TEST_F(PushTokenRecordsTest, AStoredTimeThatDoesNotParseOrAMissingZoneRewrites) {
  // Each value isolates one reason. "yesterday" does not parse but comes with a zone; 09:00 is
  // only an hour before the clock, so there the missing zone alone causes the rewrite.
  for (const char* lastSeen : {"yesterday", "2026-12-19T09:00:00Z"}) {
    SCOPED_TRACE(lastSeen);
    // Storage, id counter and record are all reset, since the record is planted with expected
    // revision 0 and must not exist at that point.
    storage->items.clear();
    nextId = 0;
    standIn.remove(kPersonal, kObject);
    PushTokenPayload old(kKeyId, "endpoint-1", PushPlatform::MACOS, ApnsEnvironment::PRODUCTION, "2.0.0",
                         "2026-12-01T10:00:00Z", lastSeen, PushTokenState::ACTIVE,
                         std::string(lastSeen) == "yesterday" ? std::optional<std::string>("Europe/Berlin")
                                                              : std::nullopt,
                         kKey);
    put(kObject, old);
    // Without the marker the planted record would not be found as the own one, and a new record
    // would be created.
    storage->items[std::string(PushTokenRecords::kMarkerPrefix) + accountId] = kObject;
    EXPECT_EQ(registerNow(), PushRegistrationResult::WRITTEN);
    // The creation time is carried over even when last_seen_at cannot be read.
    EXPECT_EQ(stored(kObject).createdAt(), "2026-12-01T10:00:00Z");
    EXPECT_EQ(stored(kObject).timeZone(), "Europe/Berlin");
  }
}

TEST_F(PushTokenRecordsTest, ARevokedTokenIsRefusedAndANewTokenRevivesTheSameRecord) {
  // Holds the same token that registerNow() sends by default, but revoked.
  put(kObject, payloadOf(kKeyId, PushTokenState::REVOKED));
  storage->items[std::string(PushTokenRecords::kMarkerPrefix) + accountId] = kObject;
  EXPECT_EQ(registerNow(), PushRegistrationResult::REFUSED_TOKEN);
  // The one write is the planting above; the refusal wrote nothing.
  EXPECT_EQ(putRevisions().size(), 1u);
  // Another token is accepted and goes into the same object: the record keeps its creation time
  // and turns active again, written over revision 1.
  EXPECT_EQ(registerNow(registration("endpoint-2")), PushRegistrationResult::WRITTEN);
  const PushTokenPayload revived = stored(kObject);
  EXPECT_EQ(revived.state(), PushTokenState::ACTIVE);
  EXPECT_EQ(revived.token(), "endpoint-2");
  EXPECT_EQ(revived.createdAt(), "2026-12-01T10:00:00Z");
  EXPECT_EQ(putRevisions().back(), 1);
}

TEST_F(PushTokenRecordsTest, AMarkerToAMissingRecordIsReusedAndOneToAnotherDevicesGetsANewId) {
  storage->items[std::string(PushTokenRecords::kMarkerPrefix) + accountId] = kSecondObject;
  // The list offers an id that must not be drawn. A marker whose record is missing is reused as it
  // is, so the write creates that very object and nextId stays 0.
  ids = {kObject};
  EXPECT_EQ(registerNow(), PushRegistrationResult::WRITTEN);
  EXPECT_EQ(marker(), kSecondObject);
  EXPECT_EQ(putRevisions(), (std::vector<std::int64_t>{0}));
  EXPECT_EQ(nextId, 0u);

  // The marker now names a record of another device: a new record, the old one untouched.
  put(kObject, payloadOf(kOtherKeyId, PushTokenState::ACTIVE));
  storage->items[std::string(PushTokenRecords::kMarkerPrefix) + accountId] = kObject;
  // The first entry is only a place holder; with nextId at 1 the next id drawn is the one ending
  // in 3.
  ids = {kObject, "a1300000-0000-4000-8000-000000000003"};
  nextId = 1;
  EXPECT_EQ(registerNow(), PushRegistrationResult::WRITTEN);
  EXPECT_EQ(marker(), "a1300000-0000-4000-8000-000000000003");
  // The record keeps its owner; the registration must not write over another device's object.
  EXPECT_EQ(stored(kObject).deviceKeyId(), kOtherKeyId);
}

TEST_F(PushTokenRecordsTest, RevokingTheOwnRecordMarksItForgetsTheKeyAndDropsTheMarker) {
  ASSERT_EQ(registerNow(), PushRegistrationResult::WRITTEN);
  // The hour makes it visible that a revocation also moves last_seen_at, from 10:00 to 11:00.
  clock.advance(1h);
  pushRecords->revokeOwn(accountId, kPersonal, kKeyId);
  const PushTokenPayload revoked = stored(kObject);
  EXPECT_EQ(revoked.state(), PushTokenState::REVOKED);
  EXPECT_EQ(revoked.lastSeenAt(), "2026-12-19T11:00:00Z");
  EXPECT_EQ(keys->forgets, 1);
  // The marker was the only item in storage, so dropping it leaves the map empty.
  EXPECT_TRUE(storage->items.empty());
  // Without a marker only the keys are forgotten.
  pushRecords->revokeOwn(accountId, kPersonal, kKeyId);
  EXPECT_EQ(keys->forgets, 2);
  // The registration and the first revocation; the second one, without a marker, wrote nothing.
  EXPECT_EQ(putRevisions().size(), 2u);
}

TEST_F(PushTokenRecordsTest, RevokingDevicesOverTwoPagesTouchesOnlyActiveRecordsOfListedDevices) {
  // The letters at the end fix the listing order. All five ids sort after the fillers, whose ids
  // begin with a135.
  const std::string a = "a1400000-0000-4000-8000-00000000000a";
  const std::string b = "a1400000-0000-4000-8000-00000000000b";
  const std::string c = "a1400000-0000-4000-8000-00000000000c";
  const std::string d = "a1400000-0000-4000-8000-00000000000d";
  const std::string e = "a1400000-0000-4000-8000-00000000000e";
  const std::string third = "d3333333-3333-4333-8333-333333333333";
  // One record for each outcome: a and e are active and listed, b is listed but already revoked, c
  // does not decode and must be skipped without failing the run, and d is active but not listed.
  put(a, payloadOf(kOtherKeyId, PushTokenState::ACTIVE));
  put(b, payloadOf(third, PushTokenState::REVOKED));
  put(c, 0, "{\"version\":2}");
  put(d, payloadOf("d4444444-4444-4444-8444-444444444444", PushTokenState::ACTIVE));
  put(e, payloadOf(third, PushTokenState::ACTIVE));
  // Fillers of an unlisted device fill the first page of 100; the last listed record is on the second.
  for (int n = 0; n < 96; ++n) {
    char id[40];
    // Padding to twelve digits keeps the id in UUID form and makes the text order follow n: 7
    // becomes 000000000007. The 96 fillers with a, b, c and d make up the 100 of the first page,
    // which leaves e for the second.
    std::snprintf(id, sizeof id, "a1350000-0000-4000-8000-%012d", n);
    put(id, payloadOf("d5555555-5555-4555-8555-555555555555", PushTokenState::ACTIVE));
  }
  // Counts a and e only, the records that were really changed.
  EXPECT_EQ(pushRecords->revokeDevices(accountId, kPersonal, {kOtherKeyId, third}), 2);
  ASSERT_EQ(standIn.calls("record_list").size(), 2u);
  // The next page starts after the last id of the page before, even though d itself was left
  // alone.
  EXPECT_EQ(standIn.calls("record_list")[1].at("p_after_object_id"), d);
  EXPECT_EQ(stored(a).state(), PushTokenState::REVOKED);
  EXPECT_EQ(stored(d).state(), PushTokenState::ACTIVE);
  EXPECT_EQ(stored(e).state(), PushTokenState::REVOKED);
  const std::vector<std::int64_t> revisions = putRevisions();
  // 5 + 96 = 101 planted records and 2 revocations. Those two expect revision 1, as their records
  // had been written once.
  ASSERT_EQ(revisions.size(), 103u);
  EXPECT_EQ(std::vector<std::int64_t>(revisions.end() - 2, revisions.end()), (std::vector<std::int64_t>{1, 1}));
  // An empty set returns 0 without listing, so the number of list calls stays at 2.
  EXPECT_EQ(pushRecords->revokeDevices(accountId, kPersonal, {}), 0);
  EXPECT_EQ(standIn.calls("record_list").size(), 2u);
}

// A bridged service with one token whose permission is still open: only the user's request
// registers.
class RequestedTokens final : public IPushTokenService {
 public:
  std::optional<ApnsEnvironment> apnsEnvironment() override { return ApnsEnvironment::PRODUCTION; }
  std::optional<PushPlatform> platform() override { return PushPlatform::MACOS; }
  std::optional<std::string> currentToken() override { return "endpoint-1"; }
  void deleteToken() override {}
  void onTokenRefresh(std::function<void(const std::string&)>) override {}
  void openNotificationSettings() override {}
  // Keeps the check at the start from registering, so the test alone decides when the one
  // registration happens.
  PushPermissionStatus permissionStatus() override { return PushPermissionStatus::NOT_DETERMINED; }
  std::optional<std::string> requestPermissionAndGetToken() override { return "endpoint-1"; }
};

// The records, telling the test when a registration was written.
class WrittenSignal final : public IPushTokenRecords {
 public:
  explicit WrittenSignal(std::shared_ptr<IPushTokenRecords> inner) : inner_(std::move(inner)) {}
  PushRegistrationResult registerDevice(const std::string& a, const std::string& s, const std::string& d,
                                        const PushRegistration& r) override {
    // The promise is fulfilled only after the inner call has returned, so a woken test finds the
    // record stored. If the inner call throws, the promise stays open and the test's wait runs
    // out.
    const PushRegistrationResult result = inner_->registerDevice(a, s, d, r);
    written.set_value();
    return result;
  }
  void revokeOwn(const std::string& a, const std::string& s, const std::string& d) override {
    // Passed on without a signal; the test reads the result once the sign-out has returned.
    inner_->revokeOwn(a, s, d);
  }
  std::int32_t revokeDevices(const std::string& a, const std::string& s, const std::set<std::string>& ids) override {
    return inner_->revokeDevices(a, s, ids);
  }
  // Can be fulfilled once: a second registration through the same object would throw
  // std::future_error.
  std::promise<void> written;

 private:
  std::shared_ptr<IPushTokenRecords> inner_;
};

class PushSignOutThreads : public PushTokenRecordsTest {};

TEST_F(PushSignOutThreads, ASignOutMarksTheOwnRecordRevokedOnTheStandIn) {
  // The account is ready from the beginning, so the user's request has an account to register for.
  platform::MutableStateStream<std::shared_ptr<const model::AccountAccessState>> access{
      std::make_shared<const model::AccountAccessState>(model::account_access::SpaceReady{accountId, kKeyId, kPersonal})};
  auto signal = std::make_shared<WrittenSignal>(pushRecords);
  // Taken before the repository exists, so the wait below cannot miss the write.
  auto written = signal->written.get_future();
  // Given neither clock nor dispatcher nor delays, so the defaults apply, and the wait below is in
  // real time. Declared last, it is also destroyed first.
  PushRegistrationRepo repo({.access = access.asStateStream(),
                             .tokens = std::make_shared<RequestedTokens>(),
                             .records = signal,
                             .appVersion = [] { return std::string("2.0.0"); },
                             .timeZone = [] { return std::optional<std::string>("Europe/Berlin"); }});
  repo.requestPermissionAndRegister();
  ASSERT_EQ(written.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(stored(kObject).state(), PushTokenState::ACTIVE);
  // What the account lifecycle's sign-out calls.
  repo.unregisterDevice();
  // Read straight after the call and without waiting, so unregisterDevice must not return before
  // the revocation is written.
  EXPECT_EQ(stored(kObject).state(), PushTokenState::REVOKED);
  EXPECT_EQ(keys->forgets, 1);
  EXPECT_FALSE(storage->items.contains(std::string(PushTokenRecords::kMarkerPrefix) + accountId));
}

TEST(PushTokenPayloadTest, DecodingChecksInOrderAndDropsUnknownKeys) {
  // The required fields in the order encode writes them, without the version. The last check of
  // the loop depends on this order.
  const std::string base =
      R"("device_key_id":"k","token":"t","platform":"macos","apns_environment":"sandbox","app_version":"1",)"
      R"("created_at":"c","last_seen_at":"l","state":"active")";
  // An absent failure means that the body must decode.
  struct Case {
    std::string body;
    std::optional<std::string> failure;
  };
  // The bodies have several faults at once to show which one is reported: the version comes before
  // everything else, and a missing or null token before the later fields that are missing too. A
  // macOS body without an APNs environment fails the payload's own requirement. A time_zone that
  // is not text reads as absent and is no error.
  const std::vector<Case> cases{
      {"{\"version\":2," + base + "}", "unsupported version 2"},
      {R"({"version":1,"device_key_id":"k","platform":"macos"})", "missing token"},
      {R"({"version":1,"device_key_id":"k","token":null,"platform":"macos"})", "missing token"},
      {"{\"version\":1," + base.substr(0, base.find("\"platform\"")) + R"("platform":"windows"})", "unknown platform"},
      {R"({"version":1,"device_key_id":"k","token":"t","platform":"macos","app_version":"1","created_at":"c",)"
       R"("last_seen_at":"l","state":"active"})",
       "Failed requirement."},
      {"{\"version\":1," + base + ",\"future\":[1],\"time_zone\":7}", std::nullopt},
      {"[1]", "not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Bytes bytes(c.body.begin(), c.body.end());
    try {
      const PushTokenPayload payload = PushTokenPayload::decode(bytes);
      // Reached only when decoding succeeded, so a case that names a failure fails here.
      EXPECT_FALSE(c.failure);
      EXPECT_EQ(payload.timeZone(), std::nullopt);
      // Encoding again gives back just the known fields: the unknown "future" and the unusable
      // zone are gone.
      EXPECT_EQ(text(payload.encode()), "{\"version\":1," + base + "}");
    } catch (const platform::IllegalArgumentError& error) {
      EXPECT_EQ(std::optional<std::string>(error.what()), c.failure);
    }
  }
  // These bytes are not valid UTF-8; tryDecode answers none where decode would throw.
  EXPECT_EQ(PushTokenPayload::tryDecode(Bytes{0xff, 0xfe}), std::nullopt);
  // The reverse of the macOS case above: an Android payload must not carry an APNs environment,
  // and the constructor enforces it.
  EXPECT_THROW(PushTokenPayload("k", "t", PushPlatform::ANDROID, ApnsEnvironment::SANDBOX, "1", "c", "l",
                                PushTokenState::ACTIVE, std::nullopt, std::nullopt),
               platform::IllegalArgumentError);
  // The text names the platform alone, so printing a registration does not show its token.
  EXPECT_EQ(registration().toText(), "PushRegistration(macos)");
}

}  // namespace
}  // namespace vorla::services::push_token_records_test
