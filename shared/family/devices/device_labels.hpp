#pragma once
// Device labels: each device's short human label and the description of what it runs, kept in
// an encrypted DEVICE_LABEL record of the account's personal space (one per device, object id
// the device key id). The account list only carries a commitment to the label, so a label
// counts only when it matches that commitment. DeviceLabelStore publishes this device's kept
// label, keeps the display description current, and verifies the labels of listed devices.

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/bytes/bytes.hpp"
#include "platform/core/ordered_map.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/list_state.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/family/lists/recipient_list_store.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::space {
class SpaceRecordReader;
class SpaceRecordWriter;
}  // namespace vorla::space

namespace vorla::family {

class RecipientListRepo;

struct DeviceDisplay {
  std::string platform;
  std::string deviceModel;
  std::string osVersion;
  std::string appVersion;

  // This device's, each text cut to 120 UTF-16 units (never inside a surrogate pair); the OS
  // version is the first dotted number of the system's version text, else that text trimmed.
  static DeviceDisplay current();
  // The same rules over given texts.
  static DeviceDisplay of(const std::string& platform, const std::string& deviceModel, const std::string& osVersionText,
                          const std::string& appVersion);
  bool operator==(const DeviceDisplay&) const = default;
};
BOOST_DESCRIBE_STRUCT(DeviceDisplay, (), (platform, deviceModel, osVersion, appVersion))

struct LabelContent {
  DeviceLabel label;
  DeviceDisplay display;

  bool operator==(const LabelContent&) const = default;
};
BOOST_DESCRIBE_STRUCT(LabelContent, (), (label, display))

// A stored label record as decoded.
struct LabelRecord {
  std::int64_t revision = 0;
  std::string accountId;
  std::string deviceKeyId;
  std::string label;
  std::string salt;
  std::optional<DeviceDisplay> display;
  // A version above 2 or keys this version does not know: never rewritten here.
  bool excludedContent = false;

  bool operator==(const LabelRecord&) const = default;
};
BOOST_DESCRIBE_STRUCT(LabelRecord, (), (revision, accountId, deviceKeyId, label, salt, display, excludedContent))

struct VerifiedDeviceLabel {
  std::string label;
  std::optional<DeviceDisplay> display;

  bool operator==(const VerifiedDeviceLabel&) const = default;
};
BOOST_DESCRIBE_STRUCT(VerifiedDeviceLabel, (), (label, display))

enum class DeviceFormFactor { PHONE, TABLET, COMPUTER, UNKNOWN };
BOOST_DESCRIBE_ENUM(DeviceFormFactor, PHONE, TABLET, COMPUTER, UNKNOWN)

struct ProvenOwnDevice {
  std::string label;
  DeviceFormFactor formFactor = DeviceFormFactor::UNKNOWN;

  bool operator==(const ProvenOwnDevice&) const = default;
};
BOOST_DESCRIBE_STRUCT(ProvenOwnDevice, (), (label, formFactor))

// "iOS", "Android", "macOS" for their spellings in any case and with blanks around; any other
// platform trimmed, in its own case.
std::string platformLabelOf(const std::string& platform);
DeviceFormFactor deviceFormFactor(const std::string& platform, const std::string& deviceModel,
                                  const std::optional<std::string>& label);

// The proven labels of the account's own devices, keyed by canonical device key id in list order.
class IOwnDeviceLabels {
 public:
  virtual ~IOwnDeviceLabels() = default;
  virtual platform::OrderedMap<std::string, ProvenOwnDevice> provenOwnDevices(const std::string& accountId) = 0;
  virtual platform::OrderedMap<std::string, std::string> provenOwnLabels(const std::string& accountId) = 0;
};

// How the store reaches the space records: the reader's readCurrent and the writer's put.
struct LabelRecordAccess {
  using Decode = std::function<void(const space::SpaceRecordMetadata&, const platform::Bytes&)>;
  // Blocks; false when the backend has no such record, else decode ran.
  std::function<bool(const std::string& accountId, const std::string& spaceId, const std::string& objectId,
                     const Decode& decode)>
      readCurrent;
  // Blocks; the plaintext is the writer's from the call on.
  std::function<void(const std::string& accountId, const space::SpaceRecordAddress& address,
                     std::int64_t expectedRevision, platform::Bytes& plaintext)>
      put;

  static LabelRecordAccess over(std::shared_ptr<space::SpaceRecordReader> reader,
                                std::shared_ptr<space::SpaceRecordWriter> writer);
};

class DeviceLabelStore final : public IOwnDeviceLabels {
 public:
  static constexpr std::int64_t WRITTEN_VERSION = 2;
  static constexpr std::int64_t LOWEST_VERSION = 1;
  static constexpr std::size_t MAX_DISPLAY_UNITS = 120;

  // display gives this device's description (DeviceDisplay::current when empty).
  DeviceLabelStore(std::shared_ptr<RecipientListRepo> lists, LabelRecordAccess records,
                   std::shared_ptr<encryption::ICryptoBox> crypto, std::function<DeviceDisplay()> display = {});

  // Blocks. Writes this device's kept label into its record (or only refreshes the record's
  // display when nothing is kept); true once a fresh read shows it, when the kept copy is
  // deleted. The first write's failure passes through and keeps the kept label.
  bool publish(const std::string& accountId, const std::string& personalSpaceId, const std::string& deviceKeyId);
  // Blocks. The record's label and display when they match the device's commitment; none for
  // no commitment, no record, a record of another account or key, a bad salt, no match or a
  // record that cannot be read (cancellation passes).
  std::optional<VerifiedDeviceLabel> verified(const std::string& accountId, const std::string& personalSpaceId,
                                              const encryption::Device& device);
  std::optional<std::string> verifiedLabel(const std::string& accountId, const std::string& personalSpaceId,
                                           const encryption::Device& device);
  platform::OrderedMap<std::string, ProvenOwnDevice> provenOwnDevices(const std::string& accountId) override;
  platform::OrderedMap<std::string, std::string> provenOwnLabels(const std::string& accountId) override;

  // Blocks. The record, none when there is none; "Check failed." for another kind, a parent or
  // a version below 1; a platform::JsonError for a malformed plaintext (a key named twice, a
  // number beyond a double).
  std::optional<LabelRecord> read(const std::string& accountId, const std::string& personalSpaceId,
                                  const std::string& deviceKeyId);

 private:
  void write(const std::string& accountId, const std::string& personalSpaceId, const std::string& deviceKeyId,
             const LabelContent& content, std::int64_t expectedRevision);
  bool tryWrite(const std::string& accountId, const std::string& personalSpaceId, const std::string& deviceKeyId,
                const LabelContent& content, std::int64_t expectedRevision);
  bool keptLabelPublished(const LabelRecord& record, const std::string& accountId, const std::string& deviceKeyId,
                          const DeviceLabel& kept);
  bool refreshDisplay(const std::string& accountId, const std::string& personalSpaceId, const std::string& deviceKeyId,
                      const DeviceDisplay& display);
  bool isRefreshed(const std::string& accountId, const std::string& deviceKeyId);
  void markRefreshed(const std::string& accountId, const std::string& deviceKeyId);

  std::shared_ptr<RecipientListRepo> lists_;
  LabelRecordAccess records_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::function<DeviceDisplay()> display_;
  encryption::RecipientListKeys keys_;
  // Pairs whose display is known current in this run; shared by overlapping publications.
  std::mutex refreshedMutex_;
  std::set<std::pair<std::string, std::string>> refreshed_;
};

}  // namespace vorla::family
