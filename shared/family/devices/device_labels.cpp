/*
 * Turns a device's label and display texts into the JSON plaintext of its record and back, and
 * decides when that record is rewritten and when its label counts. publish compares the locally
 * kept label with the record, writes where they differ, reads again and only then deletes the kept
 * copy; with nothing kept it hands over to refreshDisplay, which changes nothing but the display.
 * verified reads the same kind of record for a listed device and tests it against the list's
 * commitment, and the proven maps are built from its results. The set of refreshed pairs spares
 * later publications the read.
 */
#include "shared/family/devices/device_labels.hpp"


#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "platform/json/strict_parse.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "platform/text/truncation.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/desktop/app_facts.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/model/uuid.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_record_writer.hpp"

namespace vorla::family {

namespace {

using platform::OrderedJson;

// Exactly the keys that write emits. A key added there but not here would make read flag this
// store's own records as excludedContent, and they would no longer be rewritten.
const std::set<std::string>& recordKeys() {
  static const std::set<std::string> keys{"version", "account_id", "device_key_id", "label", "salt", "display"};
  return keys;
}
// Has to match the keys of the display object in write, for the same reason as recordKeys.
const std::set<std::string>& displayKeys() {
  static const std::set<std::string> keys{"platform", "device_model", "os_version", "app_version"};
  return keys;
}

std::string cut(const std::string& text) { return platform::truncateToUtf16Units(text, DeviceLabelStore::MAX_DISPLAY_UNITS); }

// The first "\d+(\.\d+)*" of the text.
std::optional<std::string> dottedNumber(const std::string& text) {
  // Plain comparisons, because std::isdigit is undefined for the negative char values that bytes
  // of UTF-8 text can have.
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const auto start = std::find_if(text.begin(), text.end(), isDigit);
  if (start == text.end()) return std::nullopt;
  auto end = std::find_if_not(start, text.end(), isDigit);
  // A dot is taken only when a digit follows it: "Version 14.2. beta" gives "14.2". The end checks
  // come first, so nothing past the text is read.
  while (end != text.end() && *end == '.' && end + 1 != text.end() && isDigit(*(end + 1))) {
    end = std::find_if_not(end + 1, text.end(), isDigit);
  }
  return std::string(start, end);
}

// A primitive other than null of at most 120 UTF-16 units.
std::optional<std::string> usable(const OrderedJson& object, const std::string& key) {
  const OrderedJson* value = platform::json_detail::findMember(object, key);
  if (value == nullptr || value->is_null() || value->is_object() || value->is_array()) return std::nullopt;
  std::string text = platform::primitiveContent(*value);
  // Too long a text is dropped whole on reading, while DeviceDisplay::of cuts it before writing.
  if (platform::utf16Length(text) > DeviceLabelStore::MAX_DISPLAY_UNITS) return std::nullopt;
  return text;
}

// Unlike usable, a missing key is an error here: a record without its account, key, label or salt
// cannot be judged, while one without a display still can.
std::string textOf(const OrderedJson& object, const std::string& key) {
  const OrderedJson* value = platform::json_detail::findMember(object, key);
  if (value == nullptr) platform::json_detail::wrongType({key, ""}, "a primitive", "missing");
  return platform::primitiveContent(*value);
}

// The display is not compared, so a record with an outdated display still counts as carrying the
// kept label.
bool sameLabel(const LabelRecord& record, const std::string& accountId, const std::string& deviceKeyId,
               const DeviceLabel& kept) {
  return record.accountId == accountId && record.deviceKeyId == deviceKeyId && record.label == kept.text &&
         record.salt == kept.salt;
}

// 64 digits stand for 32 bytes. Uppercase digits are refused, and verified relies on this check
// before it decodes the salt.
bool lowerHex64(const std::string& salt) {
  return salt.size() == 64 &&
         std::all_of(salt.begin(), salt.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

DeviceDisplay DeviceDisplay::current() {
  const model::DeviceInfo info = desktop::deviceInfo();
  return of(info.platform, info.deviceModel, info.osVersion, desktop::getAppVersion());
}

DeviceDisplay DeviceDisplay::of(const std::string& platformText, const std::string& deviceModel,
                                const std::string& osVersionText, const std::string& appVersion) {
  // The search runs over the full text and the cut comes afterwards, so a number that starts
  // beyond 120 units is still found. "Version 14.2.1 (Build 23)" gives "14.2.1"; " rolling " has
  // no digit and gives "rolling".
  const std::optional<std::string> version = dottedNumber(osVersionText);
  return DeviceDisplay{cut(platformText), cut(deviceModel), cut(version ? *version : platform::trim(osVersionText)),
                       cut(appVersion)};
}

std::string platformLabelOf(const std::string& platform) {
  const std::string trimmed = platform::trim(platform);
  const std::string lower = platform::toLowerCase(trimmed);
  // deviceFormFactor compares with these exact spellings, so a change here has to be made there
  // too.
  if (lower == "ios") return "iOS";
  if (lower == "android") return "Android";
  if (lower == "macos" || lower == "macosx" || lower == "mac os") return "macOS";
  return trimmed;
}

// The platform decides first; model and label only separate tablets from phones on iOS and
// Android. " IOS " with model "iPad13,4" gives TABLET, while "macos" with the label "iPad stand"
// stays COMPUTER.
DeviceFormFactor deviceFormFactor(const std::string& platform, const std::string& deviceModel,
                                  const std::optional<std::string>& label) {
  const std::string model = platform::toLowerCase(platform::trim(deviceModel));
  const std::string lowerLabel = label ? platform::toLowerCase(*label) : std::string();
  const bool tablet = contains(model, "ipad") || contains(model, "tablet") ||
                      (label && (contains(lowerLabel, "ipad") || contains(lowerLabel, "tablet")));
  const std::string p = platformLabelOf(platform);
  if (p == "macOS") return DeviceFormFactor::COMPUTER;
  if (p == "iOS" || p == "Android") return tablet ? DeviceFormFactor::TABLET : DeviceFormFactor::PHONE;
  // Other named platforms, such as "Windows", count as computers whatever the model says.
  if (!p.empty()) return DeviceFormFactor::COMPUTER;
  // Reached only with a blank platform. The label has no say here: a blank model with the label
  // "My iPad" gives UNKNOWN.
  if (model.starts_with("ipad")) return DeviceFormFactor::TABLET;
  if (model.starts_with("mac")) return DeviceFormFactor::COMPUTER;
  if (model.starts_with("iphone")) return DeviceFormFactor::PHONE;
  return DeviceFormFactor::UNKNOWN;
}

// Each function holds its own shared pointer, so the access stays usable after the caller lets go
// of reader and writer.
LabelRecordAccess LabelRecordAccess::over(std::shared_ptr<space::SpaceRecordReader> reader,
                                          std::shared_ptr<space::SpaceRecordWriter> writer) {
  LabelRecordAccess access;
  access.readCurrent = [reader](const std::string& accountId, const std::string& spaceId, const std::string& objectId,
                                const Decode& decode) {
    return reader->readCurrentErased(accountId, spaceId, objectId, decode);
  };
  access.put = [writer](const std::string& accountId, const space::SpaceRecordAddress& address,
                        std::int64_t expectedRevision, platform::Bytes& plaintext) {
    writer->put(accountId, address, expectedRevision, plaintext);
  };
  return access;
}

// crypto is copied into crypto_ before it is moved into keys_. Members are initialised in
// declaration order, so keys_ must stay declared after crypto_.
DeviceLabelStore::DeviceLabelStore(std::shared_ptr<RecipientListRepo> lists, LabelRecordAccess records,
                                   std::shared_ptr<encryption::ICryptoBox> crypto, std::function<DeviceDisplay()> display)
    : lists_(std::move(lists)),
      records_(std::move(records)),
      crypto_(crypto),
      display_(display ? std::move(display) : DeviceDisplay::current),
      keys_(std::move(crypto)) {}

// Decoding happens inside the callback, so when the reader finds no record the callback does not
// run and the result stays empty. The record is assigned last, after every check has passed.
std::optional<LabelRecord> DeviceLabelStore::read(const std::string& accountId, const std::string& personalSpaceId,
                                                  const std::string& deviceKeyId) {
  std::optional<LabelRecord> record;
  records_.readCurrent(accountId, personalSpaceId, deviceKeyId,
                       [&](const space::SpaceRecordMetadata& metadata, const platform::Bytes& plaintext) {
    if (metadata.kind != encryption::wireValue(encryption::SpaceRecordKind::DEVICE_LABEL) || metadata.parentId) {
      throw platform::IllegalStateError();
    }
    const OrderedJson value =
        platform::parseStrict(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
    platform::json_detail::requireObject(value);
    const std::int64_t version = platform::readField<std::int64_t>(value, "version");
    if (version < LOWEST_VERSION) throw platform::IllegalStateError();
    LabelRecord out;
    out.revision = metadata.revision;
    out.accountId = textOf(value, "account_id");
    out.deviceKeyId = textOf(value, "device_key_id");
    out.label = textOf(value, "label");
    out.salt = textOf(value, "salt");
    const OrderedJson* display = platform::json_detail::findMember(value, "display");
    const bool displayObject = display != nullptr && display->is_object();
    // A missing display, or one that is not an object, does not fail the read. It leaves
    // out.display empty, which differs from any current display and so leads to a rewrite by
    // publish or refreshDisplay.
    if (displayObject) {
      // Without a usable platform the whole display is dropped; the other three texts merely fall
      // back to empty.
      if (std::optional<std::string> platformText = usable(*display, "platform")) {
        out.display = DeviceDisplay{*platformText, usable(*display, "device_model").value_or(""),
                                    usable(*display, "os_version").value_or(""),
                                    usable(*display, "app_version").value_or("")};
      }
    }
    // write emits only the known keys, so rewriting a version 3 record, or a version 2 record with
    // an extra key, would lose content. Such a record is flagged, not refused: its label can still
    // be verified.
    bool unknown = version > WRITTEN_VERSION;
    for (const auto& [key, _] : value.items()) unknown = unknown || !recordKeys().contains(key);
    if (displayObject) {
      for (const auto& [key, _] : display->items()) unknown = unknown || !displayKeys().contains(key);
    }
    out.excludedContent = unknown;
    record = std::move(out);
  });
  return record;
}

// expectedRevision is the revision the caller last read, or 0 when it found no record.
void DeviceLabelStore::write(const std::string& accountId, const std::string& personalSpaceId,
                             const std::string& deviceKeyId, const LabelContent& content, std::int64_t expectedRevision) {
  OrderedJson value = OrderedJson::object();
  value["version"] = WRITTEN_VERSION;
  // Account and key are repeated inside the plaintext because sameLabel, refreshDisplay and
  // verified compare them with the ones they asked for.
  value["account_id"] = accountId;
  value["device_key_id"] = deviceKeyId;
  value["label"] = content.label.text;
  value["salt"] = content.label.salt;
  value["display"] = OrderedJson{{"platform", content.display.platform},
                                 {"device_model", content.display.deviceModel},
                                 {"os_version", content.display.osVersion},
                                 {"app_version", content.display.appVersion}};
  const std::string text = value.dump();
  platform::Bytes plaintext(text.begin(), text.end());
  // read insists on this kind and on the absent parent, so both have to change together with its
  // check.
  records_.put(accountId,
               space::SpaceRecordAddress{personalSpaceId, deviceKeyId, encryption::SpaceRecordKind::DEVICE_LABEL, std::nullopt},
               expectedRevision, plaintext);
}

// For writes that change only the display of a record that already holds the right label. A
// failure there costs nothing but freshness, so it becomes false; cancellation still passes
// through.
bool DeviceLabelStore::tryWrite(const std::string& accountId, const std::string& personalSpaceId,
                                const std::string& deviceKeyId, const LabelContent& content,
                                std::int64_t expectedRevision) {
  try {
    write(accountId, personalSpaceId, deviceKeyId, content, expectedRevision);
    return true;
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    return false;
  }
}

// Serves records that must not be rewritten. If the label is already in place, the kept copy has
// done its work and goes; otherwise it stays and publish reports false.
bool DeviceLabelStore::keptLabelPublished(const LabelRecord& record, const std::string& accountId,
                                          const std::string& deviceKeyId, const DeviceLabel& kept) {
  if (!sameLabel(record, accountId, deviceKeyId, kept)) return false;
  lists_->store()->deleteLabel(accountId, deviceKeyId);
  return true;
}

bool DeviceLabelStore::publish(const std::string& accountId, const std::string& personalSpaceId,
                               const std::string& deviceKeyId) {
  const DeviceDisplay display = display_();
  const std::optional<DeviceLabel> kept = lists_->store()->label(accountId, deviceKeyId);
  if (!kept) return refreshDisplay(accountId, personalSpaceId, deviceKeyId, display);
  const std::optional<LabelRecord> record = read(accountId, personalSpaceId, deviceKeyId);
  if (record && record->excludedContent) return keptLabelPublished(*record, accountId, deviceKeyId, *kept);
  // Turns false only when the display write fails. The pair is then left unmarked, and as the kept
  // label is gone by the next publication, refreshDisplay tries again.
  bool current = true;
  if (record && sameLabel(*record, accountId, deviceKeyId, *kept)) {
    if (record->display != display) {
      current = tryWrite(accountId, personalSpaceId, deviceKeyId, LabelContent{*kept, display}, record->revision);
    }
  } else {
    // The record is missing or carries another label, account or key, so a failure must reach the
    // caller before the kept label is touched. A record at revision 7 is replaced expecting 7.
    write(accountId, personalSpaceId, deviceKeyId, LabelContent{*kept, display}, record ? record->revision : 0);
  }
  // The kept copy is deleted only on the evidence of a second read. If that read shows another
  // label, for example from a competing write, the copy stays for a later attempt.
  const std::optional<LabelRecord> check = read(accountId, personalSpaceId, deviceKeyId);
  if (!check || !sameLabel(*check, accountId, deviceKeyId, *kept)) return false;
  lists_->store()->deleteLabel(accountId, deviceKeyId);
  if (current) markRefreshed(accountId, deviceKeyId);
  return true;
}

// No label is waiting here, so the result is true even when the display write failed; only
// exceptions from read and cancellation get out.
bool DeviceLabelStore::refreshDisplay(const std::string& accountId, const std::string& personalSpaceId,
                                      const std::string& deviceKeyId, const DeviceDisplay& display) {
  if (isRefreshed(accountId, deviceKeyId)) return true;
  const std::optional<LabelRecord> record = read(accountId, personalSpaceId, deviceKeyId);
  // Nothing to write in these cases: no record, unknown content, another owner, or an equal
  // display. They are marked as well, so the record is not read again for this purpose during the
  // run.
  if (!record || record->excludedContent || record->accountId != accountId || record->deviceKeyId != deviceKeyId ||
      record->display == display) {
    markRefreshed(accountId, deviceKeyId);
    return true;
  }
  // Label and salt go back exactly as read; a change to either would break the match with the
  // commitment in the account list.
  if (tryWrite(accountId, personalSpaceId, deviceKeyId, LabelContent{DeviceLabel{record->label, record->salt}, display},
               record->revision)) {
    markRefreshed(accountId, deviceKeyId);
  }
  return true;
}

bool DeviceLabelStore::isRefreshed(const std::string& accountId, const std::string& deviceKeyId) {
  std::lock_guard lock(refreshedMutex_);
  return refreshed_.contains({accountId, deviceKeyId});
}

// The lock covers the set alone, not the read and write between check and mark. Overlapping
// publications may both do the work, and inserting the same pair twice changes nothing.
void DeviceLabelStore::markRefreshed(const std::string& accountId, const std::string& deviceKeyId) {
  std::lock_guard lock(refreshedMutex_);
  refreshed_.insert({accountId, deviceKeyId});
}

std::optional<VerifiedDeviceLabel> DeviceLabelStore::verified(const std::string& accountId,
                                                              const std::string& personalSpaceId,
                                                              const encryption::Device& device) {
  if (device.labelCommitment.isZero()) return std::nullopt;
  // The same canonical text is the object id to read and the value the record's own key field must
  // equal.
  const std::string id = model::uuidFromBytes(device.keyId.view());
  std::optional<LabelRecord> record;
  try {
    record = read(accountId, personalSpaceId, id);
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    return std::nullopt;
  }
  if (!record || record->accountId != accountId || record->deviceKeyId != id) return std::nullopt;
  if (!lowerHex64(record->salt)) return std::nullopt;
  platform::Bytes salt = platform::fromHex(record->salt);
  bool matches = false;
  try {
    // The commitment is tested with salt, account, key id and label; the display is not among the
    // inputs.
    matches = keys_.labelMatches(device.labelCommitment, salt, encryption::ListBytes(model::uuidToBytes(accountId)),
                                 device.keyId, record->label);
  } catch (const std::exception&) {
    // Wiped before rethrowIfCancelled, which may throw and would skip a later wipe.
    crypto_->wipe(salt);
    platform::rethrowIfCancelled();
    return std::nullopt;
  }
  crypto_->wipe(salt);
  if (!matches) return std::nullopt;
  return VerifiedDeviceLabel{record->label, record->display};
}

std::optional<std::string> DeviceLabelStore::verifiedLabel(const std::string& accountId,
                                                           const std::string& personalSpaceId,
                                                           const encryption::Device& device) {
  std::optional<VerifiedDeviceLabel> label = verified(accountId, personalSpaceId, device);
  if (!label) return std::nullopt;
  return label->label;
}

platform::OrderedMap<std::string, ProvenOwnDevice> DeviceLabelStore::provenOwnDevices(const std::string& accountId) {
  platform::OrderedMap<std::string, ProvenOwnDevice> out;
  const std::optional<encryption::AccountState> state = lists_->storedOwnState(accountId);
  if (!state) return out;
  const std::string personalSpaceId = model::uuidFromBytes(state->personalSpaceId.view());
  for (const encryption::Device& device : state->devices) {
    // One record read per device. A device whose label is not verified is left out, so three
    // devices with one unreadable record give two entries.
    const std::optional<VerifiedDeviceLabel> label = verified(accountId, personalSpaceId, device);
    if (!label) continue;
    // The label is passed too because it can reveal a tablet: platform "iOS", an empty model and
    // the label "Kitchen iPad" give TABLET.
    const DeviceFormFactor formFactor = label->display
                                            ? deviceFormFactor(label->display->platform, label->display->deviceModel, label->label)
                                            : DeviceFormFactor::UNKNOWN;
    out.put(model::uuidFromBytes(device.keyId.view()), ProvenOwnDevice{label->label, formFactor});
  }
  return out;
}

// Repeats the full verification on each call, and yields the same keys in the same order as
// provenOwnDevices.
platform::OrderedMap<std::string, std::string> DeviceLabelStore::provenOwnLabels(const std::string& accountId) {
  platform::OrderedMap<std::string, std::string> out;
  for (const auto& [id, device] : provenOwnDevices(accountId)) out.put(id, device.label);
  return out;
}

}  // namespace vorla::family
