// Device labels over an in-memory record space: decoding, publication of the kept label, the
// display refresh, verification against the account list's commitment, the platform and form
// factor texts, and the publisher's conditions.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "platform/bytes/hex.hpp"
#include "shared/family/devices/device_label_publisher.hpp"
#include "shared/family/devices/device_labels.hpp"
#include "shared/family/tests/repo_fixture.hpp"

namespace vorla::family::device_labels_test {
namespace {

using namespace testing;
using Json = platform::OrderedJson;

// Label records kept in memory, with the revision rule of the backend.
struct MemoryRecords {
  // Holds the plaintext exactly as it was given to put; nothing is sealed or signed here.
  struct Stored {
    space::SpaceRecordMetadata metadata;
    Bytes plaintext;
  };
  // The key is the space id, a slash and the object id. The access callbacks, put and json each
  // build it, so they must stay alike.
  std::map<std::string, Stored> records;
  // Counts attempts and not successes: a put that then fails or is stale has already been added.
  int puts = 0;
  int reads = 0;
  // How many of the coming puts fail; each failure uses one up, so 1 means that the next put fails
  // and the one after it works.
  int failPuts = 0;
  // Makes a put return normally but store nothing, so the read-back finds no record.
  bool hideAfterPut = false;
  // Held by every read and write, so that publications may overlap.
  std::mutex mutex;

  // The callbacks capture this object, so it must stay in place and outlive the store that uses
  // them. In the fixture it is declared before labels, and so is destroyed after it.
  LabelRecordAccess access() {
    LabelRecordAccess out;
    out.readCurrent = [this](const std::string&, const std::string& space, const std::string& id,
                             const LabelRecordAccess::Decode& decode) {
      std::lock_guard lock(mutex);
      ++reads;
      auto it = records.find(space + "/" + id);
      // A missing record is reported by false, without calling decode; an error thrown by decode
      // passes through to the caller.
      if (it == records.end()) return false;
      // Runs with the mutex held, so decode must not call back into these records.
      decode(it->second.metadata, it->second.plaintext);
      return true;
    };
    out.put = [this](const std::string&, const space::SpaceRecordAddress& address, std::int64_t expected, Bytes& plaintext) {
      std::lock_guard lock(mutex);
      ++puts;
      if (failPuts > 0) {
        --failPuts;
        throw platform::IoError("offline");
      }
      const std::string key = address.spaceId + "/" + address.objectId;
      // A missing record counts as revision 0, so a first write must expect 0. With 5 stored, a
      // writer that still expects 4 is refused as stale.
      const std::int64_t revision = records.contains(key) ? records[key].metadata.revision : 0;
      if (revision != expected) throw platform::IllegalStateError("stale");
      // Comes after the failure and revision checks, so a hidden put has passed the same rules as
      // a real one.
      if (hideAfterPut) return;
      space::SpaceRecordMetadata metadata;
      metadata.spaceId = address.spaceId;
      metadata.objectId = address.objectId;
      metadata.kind = encryption::wireValue(address.kind);
      // The stored revision is one above the expected one, so a first write leaves 1.
      metadata.revision = expected + 1;
      records[key] = Stored{metadata, plaintext};
    };
    return out;
  }
  // Places a record directly, past the revision rule, the counter and the mutex. Use it only while
  // no publication is running.
  void put(const std::string& space, const std::string& id, const Json& value, std::int64_t revision = 1,
           encryption::SpaceRecordKind kind = encryption::SpaceRecordKind::DEVICE_LABEL) {
    const std::string text = value.dump();
    space::SpaceRecordMetadata metadata;
    metadata.spaceId = space;
    metadata.objectId = id;
    metadata.kind = encryption::wireValue(kind);
    metadata.revision = revision;
    records[space + "/" + id] = Stored{metadata, Bytes(text.begin(), text.end())};
  }
  // Parses into an ordered object, so comparing dumps also compares the order of keys. A missing
  // record throws.
  Json json(const std::string& space, const std::string& id) {
    const Bytes& bytes = records.at(space + "/" + id).plaintext;
    return Json::parse(std::string(bytes.begin(), bytes.end()));
  }
};

class DeviceLabelsTest : public RepoFixture {
 protected:
  // The display callback reads the fixture's field when the store calls it, not a copy made here.
  DeviceLabelsTest() : labels(std::make_shared<DeviceLabelStore>(repo, records.access(), crypto, [this] { return display; })) {}

  static std::string keyText(std::uint8_t n) { return model::uuidFromBytes(AuthoredAccount::keyId(n).view()); }
  std::string space() { return uuid(AuthoredAccount::personalSpaceId()); }
  // Names device 1 in every record; a test for another device must overwrite device_key_id. The
  // key order must match what the store writes, because whole texts are compared.
  Json record(const std::string& label, const std::string& salt, const DeviceDisplay& shown, std::int64_t version = 2) {
    return Json{{"version", version},
                {"account_id", accountId},
                {"device_key_id", keyText(1)},
                {"label", label},
                {"salt", salt},
                {"display", Json{{"platform", shown.platform},
                                 {"device_model", shown.deviceModel},
                                 {"os_version", shown.osVersion},
                                 {"app_version", shown.appVersion}}}};
  }
  std::optional<LabelRecord> read() { return labels->read(accountId, space(), keyText(1)); }
  bool publish() { return labels->publish(accountId, space(), keyText(1)); }

  const std::string salt = std::string(64, 'a');
  DeviceDisplay display{"Linux", "PC", "12.0", "1.4.0"};
  MemoryRecords records;
  std::shared_ptr<DeviceLabelStore> labels;
};

TEST_F(DeviceLabelsTest, RecordsDecodeWithTheirDisplayAndExcludedContent) {
  // One more than the 120 units a display text may have.
  const std::string units121(121, 'x');
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::optional<DeviceDisplay> display;
    bool excluded;
  };
  const DeviceDisplay shown = display;
  // Three outcomes are told apart. A version above 2 or an unknown key marks the record as having
  // excluded content. An unusable platform drops the whole display. An unusable model only becomes
  // empty, and the rest of the display stays.
  const std::vector<Case> cases{
      {"as written", [](Json&) {}, shown, false},
      {"version 3", [](Json& v) { v["version"] = 3; }, shown, true},
      {"version 1", [](Json& v) { v["version"] = 1; }, shown, false},
      {"no platform", [](Json& v) { v["display"].erase("platform"); }, std::nullopt, false},
      {"platform of 121", [&](Json& v) { v["display"]["platform"] = units121; }, std::nullopt, false},
      {"null platform", [](Json& v) { v["display"]["platform"] = nullptr; }, std::nullopt, false},
      {"model of 121", [&](Json& v) { v["display"]["device_model"] = units121; },
       DeviceDisplay{"Linux", "", "12.0", "1.4.0"}, false},
      {"extra display key", [](Json& v) { v["display"]["cpu"] = "arm"; }, shown, true},
      {"extra key", [](Json& v) { v["colour"] = "blue"; }, shown, true},
      {"display not an object", [](Json& v) { v["display"] = "Linux"; }, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json value = record("Desk", salt, shown);
    c.change(value);
    // Stored at revision 4, which the decoded record must repeat: the revision comes from the
    // metadata, since the JSON has none.
    records.put(space(), keyText(1), value, 4);
    const std::optional<LabelRecord> decoded = read();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (LabelRecord{4, accountId, keyText(1), "Desk", salt, c.display, c.excluded}));
  }

  // Version 0, another kind: "Check failed."; no record: none.
  Json old = record("Desk", salt, shown, 0);
  records.put(space(), keyText(1), old);
  EXPECT_THROW(read(), platform::IllegalStateError);
  // The content is well formed this time, so the wrong kind alone causes the refusal.
  records.put(space(), keyText(1), record("Desk", salt, shown), 1, encryption::SpaceRecordKind::NOTE);
  EXPECT_THROW(read(), platform::IllegalStateError);
  // An absent record gives an empty result, not an error, unlike one that cannot be accepted.
  records.records.clear();
  EXPECT_FALSE(read());
}

TEST_F(DeviceLabelsTest, AKeptLabelIsWrittenReadBackAndOnlyThenForgotten) {
  listStore->putLabel(accountId, keyText(1), DeviceLabel{"Desk", salt});
  // The put reports success here, yet the label must not be forgotten on that word alone.
  records.hideAfterPut = true;
  EXPECT_FALSE(publish());
  EXPECT_TRUE(listStore->label(accountId, keyText(1)));

  records.hideAfterPut = false;
  EXPECT_TRUE(publish());
  EXPECT_FALSE(listStore->label(accountId, keyText(1)));
  // Compares the complete text, so a missing, added or reordered key would show.
  EXPECT_EQ(records.json(space(), keyText(1)).dump(), record("Desk", salt, display).dump());
  EXPECT_EQ(read()->revision, 1);

  // A failed first write passes through and keeps the label.
  records.records.clear();
  // The publication above removed the kept label, so it is put back. This store has published the
  // pair already, and a newly kept label still makes it write again.
  listStore->putLabel(accountId, keyText(1), DeviceLabel{"Desk", salt});
  records.failPuts = 1;
  // With a kept label the failed write reaches the caller. A failed refresh of the display, tested
  // further down, does not.
  EXPECT_THROW(publish(), platform::IoError);
  EXPECT_TRUE(listStore->label(accountId, keyText(1)));

  // A record of a newer version is never rewritten; the kept label goes once it matches.
  records.put(space(), keyText(1), record("Other", salt, display, 3), 5);
  // Remembered so that the check at the end can show that no further put was even tried.
  const int puts = records.puts;
  // The kept label is "Desk" and the record says "Other": it may not be rewritten, so publish
  // reports false and keeps the label.
  EXPECT_FALSE(publish());
  EXPECT_TRUE(listStore->label(accountId, keyText(1)));
  records.put(space(), keyText(1), record("Desk", salt, DeviceDisplay{"Old", "", "", ""}, 3), 5);
  // Label and salt match the kept ones now, and that is enough; the old display in the record is
  // left alone.
  EXPECT_TRUE(publish());
  EXPECT_FALSE(listStore->label(accountId, keyText(1)));
  EXPECT_EQ(records.puts, puts);
}

TEST_F(DeviceLabelsTest, TheDisplayIsRefreshedOncePerRunAndRetriedAfterAFailure) {
  // Equal display: only marked; the record is not read again in this run.
  records.put(space(), keyText(1), record("Desk", salt, display), 2);
  EXPECT_TRUE(publish());
  EXPECT_EQ(records.puts, 0);
  // Changes the record behind the store's back. Publish still reports true with no put, because
  // the pair was marked as current by the call before.
  records.put(space(), keyText(1), record("Desk", salt, DeviceDisplay{"Old", "", "", ""}), 2);
  EXPECT_TRUE(publish());
  EXPECT_EQ(records.puts, 0);

  // A fresh store sees the old display and rewrites it with the record's own label and salt;
  // a failed rewrite is tried again next time.
  labels = std::make_shared<DeviceLabelStore>(repo, records.access(), crypto, [this] { return display; });
  // Differs from the fixture's salt, so the final comparison would reveal a refresh that used
  // anything but the record's own.
  const std::string ownSalt = std::string(64, 'b');
  records.put(space(), keyText(1), record("Kitchen", ownSalt, DeviceDisplay{"Old", "", "", ""}), 2);
  records.failPuts = 1;
  // Reports success even though the rewrite failed: the label itself is published, only its
  // display is out of date.
  EXPECT_TRUE(publish());
  EXPECT_EQ(read()->display, (DeviceDisplay{"Old", "", "", ""}));
  EXPECT_TRUE(publish());
  // Two attempts: the failed one and the retry that worked.
  EXPECT_EQ(records.puts, 2);
  EXPECT_EQ(records.json(space(), keyText(1)).dump(), record("Kitchen", ownSalt, display).dump());
  // The successful rewrite marked the pair, so this call adds no third put.
  EXPECT_TRUE(publish());
  EXPECT_EQ(records.puts, 2);
}

TEST_F(DeviceLabelsTest, OnlyALabelMatchingTheCommitmentVerifies) {
  const Bytes saltBytes = platform::fromHex(salt);
  encryption::RecipientListKeys keys(crypto);
  // The commitment is made for the label "Desk", this account and key 1; the cases below each
  // depart from the record that fits it.
  encryption::Device device{AuthoredAccount::keyId(1), me.x25519(1), ListBytes(Bytes(32, 1)),
                            keys.labelCommitment(saltBytes, own, AuthoredAccount::keyId(1), "Desk")};
  records.put(space(), keyText(1), record("Desk", salt, display));
  EXPECT_EQ(labels->verified(accountId, space(), device), (VerifiedDeviceLabel{"Desk", display}));
  EXPECT_EQ(labels->verifiedLabel(accountId, space(), device), "Desk");

  struct Case {
    const char* name;
    Json value;
  };
  std::string upper = salt;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  Json otherAccount = record("Desk", salt, display);
  otherAccount["account_id"] = OTHER_ID;
  // Each record departs in one respect. The upper-case salt decodes to the same 32 bytes and is
  // still refused, so its spelling counts. The 62 characters give 31 bytes. Version 0, which makes
  // read throw, gives an empty result here.
  for (const Case& c : {Case{"another label", record("Den", salt, display)}, Case{"upper-case salt", record("Desk", upper, display)},
                        Case{"62 characters", record("Desk", salt.substr(2), display)}, Case{"another account", otherAccount},
                        Case{"unreadable", record("Desk", salt, display, 0)}}) {
    SCOPED_TRACE(c.name);
    records.put(space(), keyText(1), c.value);
    EXPECT_FALSE(labels->verified(accountId, space(), device));
  }
  // The record is correct again, so the refusal that follows can only come from the commitment in
  // the list entry.
  records.put(space(), keyText(1), record("Desk", salt, display));
  device.labelCommitment = ListBytes::zero(32);
  EXPECT_FALSE(labels->verified(accountId, space(), device));
}

TEST(DeviceLabelTexts, PlatformLabelsAndFormFactors) {
  // Spaces around the name and its letter case do not matter, and known spellings map to one
  // label. An unknown name such as Linux is only trimmed.
  EXPECT_EQ(platformLabelOf(" MacOSX "), "macOS");
  EXPECT_EQ(platformLabelOf("mac os"), "macOS");
  EXPECT_EQ(platformLabelOf("IOS"), "iOS");
  EXPECT_EQ(platformLabelOf(" Linux "), "Linux");
  EXPECT_EQ(platformLabelOf(""), "");
  struct Case {
    const char* platform;
    const char* model;
    std::optional<std::string> label;
    DeviceFormFactor expected;
  };
  // A tablet hint in the model or the label wins over a phone platform: "kids tablet" decides for
  // Android. A computer platform wins over the model, so Linux with "iPad" stays a computer. With
  // no platform the model decides, and with neither the answer is unknown.
  for (const Case& c : {Case{"ios", "My IPad Pro", std::nullopt, DeviceFormFactor::TABLET},
                        Case{"Android", "Pixel", "kids tablet", DeviceFormFactor::TABLET},
                        Case{"ios", "iPhone", std::nullopt, DeviceFormFactor::PHONE},
                        Case{"macOS", "", std::nullopt, DeviceFormFactor::COMPUTER},
                        Case{"Linux", "iPad", std::nullopt, DeviceFormFactor::COMPUTER},
                        Case{"", "IPhone 15", std::nullopt, DeviceFormFactor::PHONE},
                        Case{"", "MacBook", std::nullopt, DeviceFormFactor::COMPUTER},
                        Case{"", "iPad mini", std::nullopt, DeviceFormFactor::TABLET},
                        Case{"", "", std::nullopt, DeviceFormFactor::UNKNOWN}}) {
    SCOPED_TRACE(std::string(c.platform) + "/" + c.model);
    EXPECT_EQ(deviceFormFactor(c.platform, c.model, c.label), c.expected);
  }
  EXPECT_EQ(DeviceDisplay::current().appVersion.empty(), false);

  // The OS version is the dotted number inside the text; cuts at 120 units never split a pair.
  EXPECT_EQ(DeviceDisplay::of("Linux", "PC", "Debian GNU/Linux 12.4.1 (bookworm)", "1.0").osVersion, "12.4.1");
  // Text without a dotted number is kept as it is, trimmed.
  EXPECT_EQ(DeviceDisplay::of("Linux", "PC", "  rolling  ", "1.0").osVersion, "rolling");
  // The emoji takes two UTF-16 units, so the text has 121. A cut at 120 would fall inside the
  // pair, so the whole emoji goes and 119 remain.
  const std::string pairAtTheCut = std::string(119, 'x') + "\U0001F600";
  EXPECT_EQ(DeviceDisplay::of(pairAtTheCut, std::string(121, 'm'), "", "").platform, std::string(119, 'x'));
  // With no pair at the cut, 121 characters become exactly 120.
  EXPECT_EQ(DeviceDisplay::of("", std::string(121, 'm'), "", "").deviceModel, std::string(120, 'm'));
}

TEST_F(DeviceLabelsTest, ThePublisherRunsOnlyForAReadyLoadOfTheSignedInAccount) {
  std::optional<std::string> signedIn = accountId;
  listStore->putLabel(accountId, keyText(1), DeviceLabel{"Desk", salt});
  // Both callbacks look at the current variables when asked, so assigning signedIn later changes
  // what the publisher sees.
  DeviceLabelPublisher publisher([this] { return labels; }, [&] { return signedIn; });
  FamilySetupSnapshot ready;
  ready.availability = FamilySetupAvailability::READY;
  ready.personalSpaceId = space();
  ready.deviceKeyId = keyText(1);
  ready.personalReady = true;

  // Each of the two copies departs from the ready snapshot in one field, so either condition alone
  // must stop the publication.
  FamilySetupSnapshot notReady = ready;
  notReady.availability = FamilySetupAvailability::NEW_ACCOUNT;
  FamilySetupSnapshot spaceNotReady = ready;
  spaceNotReady.personalReady = false;
  for (const FamilySetupSnapshot& snapshot : {notReady, spaceNotReady}) {
    publisher.loaded(accountId, snapshot);
    // Waits for work that loaded may have started, so the count of puts is final before the next
    // step changes anything.
    publisher.join();
  }
  signedIn = OTHER_ID;
  publisher.loaded(accountId, ready);
  publisher.join();
  // Covers three refused loads: two snapshots that were not ready and one for an account that is
  // not signed in.
  EXPECT_EQ(records.puts, 0);

  signedIn = accountId;
  publisher.loaded(accountId, ready);
  publisher.join();
  // The same snapshot that was refused before now leads to one put, since the account matches.
  EXPECT_EQ(records.puts, 1);
  EXPECT_FALSE(listStore->label(accountId, keyText(1)));
}

using DeviceLabelsThreads = DeviceLabelsTest;

// Overlapping publications share the set of pairs whose display is current: every record ends
// with this device's display, and once all are marked nothing is read or written again.
TEST_F(DeviceLabelsThreads, OverlappingPublicationsShareTheRefreshedPairs) {
  // Four records with an old display and no kept label, so each pair needs a refresh and nothing
  // else.
  for (std::uint8_t n = 1; n <= 4; ++n) {
    Json value = record("Desk", salt, DeviceDisplay{"Old", "", "", ""});
    value["device_key_id"] = keyText(n);
    records.put(space(), keyText(n), value, 3);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value, because the loop changes t while threads are already
    // running.
    threads.emplace_back([&, t] {
      // Four threads with 25 rounds make 100 calls over just four records, so calls for the same
      // record are likely to overlap.
      for (int round = 0; round < 25; ++round) {
        // Thread 0 visits keys 1, 2, 3, 4, 1 and so on, while thread 1 starts at 2, so the threads
        // spread out but keep returning to the same keys.
        const std::string id = keyText(static_cast<std::uint8_t>(1 + (t + round) % 4));
        // Must hold for the loser of a race too: its put is refused as stale, and publish still
        // reports true.
        EXPECT_TRUE(labels->publish(accountId, space(), id));
      }
    });
  }
  // Joining first is required, as json reads the records without taking the mutex.
  for (std::thread& thread : threads) thread.join();
  for (std::uint8_t n = 1; n <= 4; ++n) {
    Json expected = record("Desk", salt, display);
    expected["device_key_id"] = keyText(n);
    EXPECT_EQ(records.json(space(), keyText(n)).dump(), expected.dump());
  }
  // A rewrite that lost its race leaves its pair to the one that won, which marked it; so
  // every pair is marked and nothing is read or written any more.
  const int reads = records.reads;
  const int puts = records.puts;
  // Four more calls, one per key, each answered from the marked pairs alone.
  for (std::uint8_t n = 1; n <= 4; ++n) EXPECT_TRUE(labels->publish(accountId, space(), keyText(n)));
  EXPECT_EQ(records.reads, reads);
  EXPECT_EQ(records.puts, puts);
}

}  // namespace
}  // namespace vorla::family::device_labels_test
