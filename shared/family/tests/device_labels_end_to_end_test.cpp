// Device labels end to end: two devices of one account publish their labels into the personal
// space through the real record writer and read each other's through the real record reader,
// both over the space records' stand-in, and each label counts only where it matches the
// commitment the account list carries for its device.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/bytes/hex.hpp"
#include "platform/json/json.hpp"
#include "shared/encryption/protocol/recipient_list_author.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/family/devices/device_labels.hpp"
#include "shared/family/lists/list_writer.hpp"
#include "shared/family/lists/recipient_list_backend.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_record_writer.hpp"
#include "shared/space/tests/record_io_world.hpp"

namespace vorla::family::device_labels_end_to_end_test {
namespace {

using encryption::ListBytes;
using platform::Bytes;
using namespace space::testing_support;

// Publishes, reads and verifies device labels through the real stores, reader and writer over one
// simulated backend. The fixture authors an account list of two versions, gives it to the shared
// world, and then sets up each device with its own storage holding that list and its own label.
// Work by a device must follow a call to on(), because the backend serves one reader at a time and
// keeps that choice until the next call. The first test follows labels from the kept copy to the
// record and on to the other device's verified view. The second rewrites, alters or invents
// records and expects verification to refuse them.
constexpr const char* kThirdKeyId = "d3333333-3333-4333-8333-333333333333";

// Strings and bytes share one map, so text written with storeString can be read back with retrieve
// and the other way round. The mutex covers each single operation, not a sequence of them.
class MemoryStorage final : public lumar::ISecureStorage {
 public:
  void clear() override {
    std::lock_guard lock(mutex_);
    items_.clear();
  }
  void deleteItem(const std::string& key) override {
    std::lock_guard lock(mutex_);
    items_.erase(key);
  }
  bool exists(const std::string& key) override {
    std::lock_guard lock(mutex_);
    return items_.contains(key);
  }
  std::optional<Bytes> retrieve(const std::string& key) override {
    std::lock_guard lock(mutex_);
    auto found = items_.find(key);
    if (found == items_.end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::string> retrieveString(const std::string& key) override {
    // Takes no lock of its own: retrieve locks the mutex, and a std::mutex must not be locked
    // twice by one thread.
    std::optional<Bytes> bytes = retrieve(key);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }
  void store(const std::string& key, const Bytes& data) override {
    std::lock_guard lock(mutex_);
    items_[key] = data;
  }
  // Relies on store for the locking, for the same reason as retrieveString.
  void storeString(const std::string& key, const std::string& value) override { store(key, Bytes(value.begin(), value.end())); }

 private:
  std::mutex mutex_;
  std::map<std::string, Bytes> items_;
};

// The world is a base class, so its crypto, device and factory exist before codec, desk and phone
// are initialised from them.
class DeviceLabelsEndToEndTest : public ::testing::Test, public RecordIoWorld {
 protected:
  // One device of the account: its own keychain, list store and label store, and its own
  // record reader and writer, all over the one space stand-in.
  struct Device {
    localservices::TestDevice identity;
    std::string label;
    // Hex text of 64 characters, which gives 32 bytes once decoded; the phone's is 62 zeros
    // followed by "9f".
    std::string salt;
    DeviceDisplay display;
    // This and labels stay empty until setUp, because they are built over the signed list, which
    // needs both devices' keys first.
    std::shared_ptr<RecipientListRepo> lists;
    std::shared_ptr<DeviceLabelStore> labels;
  };

  DeviceLabelsEndToEndTest()
      : codec(world.crypto),
        desk{world.device, "Desk", std::string(64, 'a'), DeviceDisplay{"macOS", "MacBook Pro", "14.5", "2.0.0"}, {}, {}},
        phone{localservices::SpaceRecordFactory::device(accountId, kPersonal, kOtherKeyId, 12), "Phone",
              std::string(62, '0') + "9f", DeviceDisplay{"iOS", "iPhone 15", "17.4", "2.0.0"}, {}, {}} {
    // Must come first: it fills versions and list, which the world and both devices' stores are
    // loaded from below.
    authorList();
    world.lists->addAccount(list);
    world.lists->own = list.head;
    standIn.spaceStatus(kPersonal, {});
    // Both devices get an envelope of their own for the same space, so each can read what the
    // other writes there.
    for (Device* device : {&desk, &phone}) {
      standIn.putEnvelope(world.factory.envelope(device->identity, kPersonal, 1));
      setUp(*device);
    }
  }

  // The salt, account id, key id and label all go into the commitment. The display does not, so it
  // can change without a new version of the account list.
  ListBytes commitmentOf(const Device& device) const {
    return encryption::RecipientListKeys(world.crypto)
        .labelCommitment(platform::fromHex(device.salt), listId(accountId), listId(device.identity.keyId), device.label);
  }
  // The signing key is lent by the caller, while the encryption key and the commitment are derived
  // here from the device itself.
  encryption::DeviceEntryKeys entryOf(const encryption::ListSigningKey& key, const Device& device) const {
    return encryption::DeviceEntryKeys{key, ListBytes(world.crypto->seedKeypair(device.identity.seed).publicKey),
                                       commitmentOf(device)};
  }

  // The account list: the desk's genesis, then the phone added by the desk, each device with
  // the commitment to its label.
  void authorList() {
    // Each signing key is available only inside the block that lends it, so blocks are nested
    // where a version needs two keys: device and recovery for the genesis, desk and phone for the
    // addition.
    const encryption::RecipientListAuthor author(codec);
    const encryption::RecipientListVerifier verifier(codec);
    const encryption::ListSigningKeys keys(world.crypto);
    const ListBytes account = listId(accountId);
    const Bytes recoverySeed(32, 0x77);
    const ListBytes recoveryKeyId(Bytes(16, 0x78));
    versions.push_back(keys.withDevice(desk.identity.seed, listId(desk.identity.keyId), [&](const encryption::ListSigningKey& key) {
      return keys.withRecovery(recoverySeed, account, recoveryKeyId, [&](const encryption::ListSigningKey& recovery) {
        return author.accountGenesis(account, 1, listId(kPersonal), entryOf(key, desk),
                                     encryption::RecoveryEntryKeys{recovery, ListBytes(world.crypto->seedKeypair(recoverySeed).publicKey)});
      });
    }));
    // The addition is authored on top of the chain's latest version, so the genesis has to be
    // verified into a chain before that.
    encryption::AccountChain chain = verifier.genesisChain(versions.back(), std::nullopt);
    // The outer key is the desk's, which signs the change; the inner one belongs to the phone and
    // goes into the new entry.
    versions.push_back(keys.withDevice(desk.identity.seed, listId(desk.identity.keyId), [&](const encryption::ListSigningKey& signer) {
      return keys.withDevice(phone.identity.seed, listId(phone.identity.keyId), [&](const encryption::ListSigningKey& key) {
        return author.deviceAdd(chain.latest(), entryOf(key, phone), signer);
      });
    }));
    // The list is taken only after the addition has been verified too, so it is the second version
    // and carries both devices.
    chain = verifier.extendChain(chain, versions.back(), std::nullopt);
    list = chain.latest();
  }

  // Keeps the verified list and the device's own label as setup leaves them on the device.
  void setUp(Device& device) {
    // A new storage per call keeps the devices apart; the list store and the notice store of one
    // device share it.
    auto storage = std::make_shared<MemoryStorage>();
    auto listStore = std::make_shared<RecipientListStore>(storage);
    auto notices = std::make_shared<RecipientNoticeStore>(storage);
    // Both signed versions are stored, so a device starts with the whole chain and not just its
    // head.
    ListWriter(listStore, codec, notices).persist(accountId, encryption::ListKind::ACCOUNT, listId(accountId), versions);
    // The kept label and salt are what publish later writes; they must be the pair that the
    // commitment was computed from.
    listStore->putLabel(accountId, device.identity.keyId, DeviceLabel{device.label, device.salt});
    device.lists = std::make_shared<RecipientListRepo>(std::make_shared<SupabaseRecipientListBackend>(rpc), listStore,
                                                       world.crypto, notices);
    // Reader and writer act as this one device, so what it writes is signed with its own key.
    auto access = std::make_shared<FakeDeviceAccess>(device.identity);
    auto reader = std::make_shared<space::SpaceRecordReader>(records, access, spy, world.lists, [](const space::SkippedRecordException&) {},
                                                      currentAccount());
    auto writer = std::make_shared<space::SpaceRecordWriter>(
        space::SpaceRecordWriter::Collaborators{.rpc = rpc,
                                                .backend = records,
                                                .devices = access,
                                                .crypto = spy,
                                                .lists = world.lists,
                                                .onOwnWrite = [](const std::string&, const space::OwnWrite&) {},
                                                .currentAccount = currentAccount()});
    // The callback owns a copy, so it does not depend on how long the Device object lives.
    const DeviceDisplay display = device.display;
    device.labels = std::make_shared<DeviceLabelStore>(device.lists, LabelRecordAccess::over(reader, writer), spy,
                                                       [display] { return display; });
  }

  // The backend serves the device whose session makes the calls.
  Device& on(Device& device) {
    // The setting is shared by both devices. Forgetting this call leaves the backend serving
    // whichever device acted last.
    standIn.reader(accountId, {device.identity.keyId, kPersonal, std::string(kFamily)});
    return device;
  }
  // A missing entry marks the test as failed but does not stop it; the empty device returned then
  // avoids reading an absent optional.
  encryption::Device listed(const Device& device) const {
    const std::optional<encryption::Device> entry = list.state.device(listId(device.identity.keyId));
    EXPECT_TRUE(entry);
    return entry.value_or(encryption::Device{});
  }
  // The entry comes from the verified list and not from the record, so a label is measured against
  // the account's commitment. The session stays with the reader afterwards.
  std::optional<VerifiedDeviceLabel> seenBy(Device& reader, const Device& device) {
    return on(reader).labels->verified(accountId, kPersonal, listed(device));
  }

  encryption::RecipientListCodec codec;
  Device desk;
  Device phone;
  // Oldest first: index 0 is the genesis and index 1 the phone's addition. Order matters, since
  // each version builds on the one before.
  std::vector<encryption::SignedVersion> versions;
  encryption::VerifiedAccount list;
};

TEST_F(DeviceLabelsEndToEndTest, TwoDevicesPublishTheirLabelsAndEachVerifiesTheOthers) {
  EXPECT_TRUE(on(desk).labels->publish(accountId, kPersonal, desk.identity.keyId));
  EXPECT_TRUE(on(phone).labels->publish(accountId, kPersonal, phone.identity.keyId));
  // Published and read back: the kept copies are gone.
  EXPECT_FALSE(desk.lists->store()->label(accountId, desk.identity.keyId));
  EXPECT_FALSE(phone.lists->store()->label(accountId, phone.identity.keyId));
  // One write per device: the desk's is at index 0 and the phone's at index 1.
  ASSERT_EQ(standIn.calls("record_put").size(), 2u);
  EXPECT_EQ(standIn.calls("record_put")[1].at("p_object_id"), phone.identity.keyId);
  // Expecting revision 0 says that there is no record yet, so this write creates one.
  EXPECT_EQ(standIn.calls("record_put")[1].at("p_expected_record_revision"), 0);

  EXPECT_EQ(seenBy(desk, phone), (VerifiedDeviceLabel{"Phone", phone.display}));
  EXPECT_EQ(seenBy(phone, desk), (VerifiedDeviceLabel{"Desk", desk.display}));
  for (Device* device : {&desk, &phone}) {
    // The proof reads label records, so the session must belong to the asking device first.
    on(*device);
    const auto proven = device->labels->provenOwnDevices(accountId);
    // The result includes the asking device itself along with the other one.
    ASSERT_EQ(proven.size(), 2u);
    EXPECT_EQ(*proven.find(desk.identity.keyId), (ProvenOwnDevice{"Desk", DeviceFormFactor::COMPUTER}));
    EXPECT_EQ(*proven.find(phone.identity.keyId), (ProvenOwnDevice{"Phone", DeviceFormFactor::PHONE}));
  }

  // A second publication finds everything current and writes nothing.
  EXPECT_TRUE(on(desk).labels->publish(accountId, kPersonal, desk.identity.keyId));
  EXPECT_EQ(standIn.calls("record_put").size(), 2u);
}

TEST_F(DeviceLabelsEndToEndTest, ATamperedOrUnlistedLabelIsRefused) {
  on(desk).labels->publish(accountId, kPersonal, desk.identity.keyId);
  on(phone).labels->publish(accountId, kPersonal, phone.identity.keyId);
  // Confirms that the untouched label verifies, so the refusals below come from the changes made
  // to it.
  ASSERT_TRUE(seenBy(desk, phone));

  // The phone's record rewritten, properly signed by the phone, with a label its commitment
  // does not carry.
  const auto renamed = [&](const std::string& label, const std::string& salt) {
    // The display is the phone's own throughout; just the label and the salt vary between calls.
    const platform::OrderedJson value{{"version", 2},
                                      {"account_id", accountId},
                                      {"device_key_id", phone.identity.keyId},
                                      {"label", label},
                                      {"salt", salt},
                                      {"display", platform::OrderedJson{{"platform", "iOS"},
                                                                        {"device_model", "iPhone 15"},
                                                                        {"os_version", "17.4"},
                                                                        {"app_version", "2.0.0"}}}};
    const std::string text = value.dump();
    Bytes plaintext(text.begin(), text.end());
    // Lending the phone's identity makes the record correctly sealed and signed, which leaves the
    // commitment as the only thing that can be wrong.
    auto access = std::make_shared<FakeDeviceAccess>(phone.identity);
    space::SpaceRecordWriter writer(
        space::SpaceRecordWriter::Collaborators{.rpc = rpc,
                                                .backend = records,
                                                .devices = access,
                                                .crypto = spy,
                                                .lists = world.lists,
                                                .onOwnWrite = [](const std::string&, const space::OwnWrite&) {},
                                                .currentAccount = currentAccount()});
    on(phone);
    // Looked up on each call, so that every rewrite names the revision it replaces.
    const std::int64_t revision = standIn.stored(kPersonal, phone.identity.keyId)->revision;
    writer.put(accountId,
               space::SpaceRecordAddress{kPersonal, phone.identity.keyId, encryption::SpaceRecordKind::DEVICE_LABEL,
                                         std::nullopt},
               revision, plaintext);
  };
  // The salt is right but the label is not: the commitment over "Kids phone" differs from the
  // listed one over "Phone".
  renamed("Kids phone", phone.salt);
  // Plain reading still returns the new text. It does not check the commitment, so callers that
  // need a proven label must use verified.
  EXPECT_EQ(on(desk).labels->read(accountId, kPersonal, phone.identity.keyId)->label, "Kids phone");
  EXPECT_FALSE(seenBy(desk, phone));
  // Now the label is right and the salt is wrong, which is refused just the same.
  renamed("Phone", std::string(64, 'b'));
  EXPECT_FALSE(seenBy(desk, phone));
  on(desk);
  auto proven = desk.labels->provenOwnDevices(accountId);
  // The phone drops out while the desk stays, so one bad label does not spoil the others.
  ASSERT_EQ(proven.size(), 1u);
  EXPECT_TRUE(proven.find(desk.identity.keyId));

  // The sealed record altered on the server: unreadable, so no label.
  renamed("Phone", phone.salt);
  // With label and salt restored it verifies again, so the next refusal can only come from the
  // altered ciphertext.
  ASSERT_TRUE(seenBy(desk, phone));
  space::EncryptedSpaceRecord altered = *standIn.stored(kPersonal, phone.identity.keyId);
  // Puts '1' where a '0' stood and '0' in place of anything else, so the character is sure to
  // change whatever the ciphertext holds.
  altered.ciphertext[altered.ciphertext.size() - 3] = altered.ciphertext[altered.ciphertext.size() - 3] == '0' ? '1' : '0';
  standIn.put(altered);
  EXPECT_FALSE(seenBy(desk, phone));

  // A device the list does not carry writes a label for itself under a commitment it made up:
  // its record is not the account's, so the label is refused.
  Device stranger{localservices::SpaceRecordFactory::device(accountId, kPersonal, kThirdKeyId, 13), "Desk", desk.salt,
                  desk.display, {}, {}};
  // The stranger can open the space like the others; its refusal must not come from lacking an
  // envelope.
  standIn.putEnvelope(world.factory.envelope(stranger.identity, kPersonal, 1));
  // Its storage receives the account's real list, in which it has no entry.
  setUp(stranger);
  // Stored, but even its own read-back refuses a record whose signer the list does not carry.
  EXPECT_ANY_THROW(on(stranger).labels->publish(accountId, kPersonal, stranger.identity.keyId));
  // The write itself went through before publish failed, so a record does exist for the later
  // checks to refuse.
  ASSERT_TRUE(standIn.stored(kPersonal, kThirdKeyId));
  // The read-back failed, so the kept label was not removed.
  EXPECT_TRUE(stranger.lists->store()->label(accountId, kThirdKeyId));
  // The claimed entry has the stranger's real key and a commitment that fits its label. A check of
  // the commitment alone would accept it; the signer is what is missing from the list.
  const encryption::Device claimed{listId(kThirdKeyId), ListBytes(world.crypto->seedKeypair(stranger.identity.seed).publicKey),
                                   ListBytes(Bytes(32, 1)), commitmentOf(stranger)};
  EXPECT_FALSE(on(desk).labels->verified(accountId, kPersonal, claimed));
  // Own devices are taken from the account list, so a record left in the space adds nobody.
  proven = desk.labels->provenOwnDevices(accountId);
  EXPECT_FALSE(proven.find(kThirdKeyId));
}

}  // namespace
}  // namespace vorla::family::device_labels_end_to_end_test
