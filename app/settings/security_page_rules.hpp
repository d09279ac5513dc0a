#pragma once
// What the "Vodora & Devozovu" page, the devices page and the access activity page show, decided
// here so that their markup only lays it out: the security card's two summaries, the sync status
// header, the PIN card's texts, the devices' order with each row's subtitle, badge, options and
// accessory, each activity entry's icon, and the confirmations' titles. Colours are the design
// kit's asset names; texts are shown exactly as returned.

#include <optional>
#include <string>
#include <vector>

#include "shared/family/devices/trusted_devices.hpp"
#include "shared/family/pin/pin_account_repo.hpp"
#include "shared/sharedviewmodel/settings/access_changes.hpp"
#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/trusted_devices_shared_view_model.hpp"

namespace vorla::app::security_page {

inline constexpr const char* kSeparator = " · ";
inline constexpr const char* kLoading = "Loading…";
inline constexpr const char* kDevicesLoadFailed = "Couldn’t load your devices";
inline constexpr const char* kOnlyThisDevice = "Only this device";
inline constexpr const char* kActivityNothingNew = "Who joined, devices added, PIN changes";
inline constexpr const char* kUnverifiedSubtitle = "Couldn’t be verified · Vorla will remove it";
inline constexpr const char* kThisDevice = "This device";

// The "Devices" row's subtitle: "Only this device" or "N trusted devices", then " · S signed
// out" when S > 0 devices say they are signed out (no flag: not counted); the error text on a
// failed load; "Loading…" otherwise.
std::string devicesSummary(const sharedviewmodel::TrustedDevicesUiState& state);
// The "Activity" row's subtitle from the unseen count.
std::string activitySummary(int unseen);

enum class HeaderButton { none, prominent, text };
struct SyncHeader {
  std::string icon;
  std::string tint;
  std::string title;
  std::string message;
  std::optional<std::string> detail;
  bool isLoading = false;
  HeaderButton button = HeaderButton::none;
  std::string buttonTitle;
  bool operator==(const SyncHeader&) const = default;
};
SyncHeader syncStatusHeader(const sharedviewmodel::CloudSyncUiState& state);

struct PinCardTexts {
  std::string title;
  std::string message;
  bool operator==(const PinCardTexts&) const = default;
};
// OFF and any state without texts of its own (ON never shows the card) share the "Set a PIN" texts.
PinCardTexts pinCardTexts(family::PinSettingState state);
// The PIN row's trailing word: "Change" for ON, "Set" otherwise.
std::string pinRowAction(family::PinSettingState state);

// This device first; then listed before unverified devices; otherwise the snapshot's order.
std::vector<family::TrustedDevice> sortedDevices(const family::DevicesSnapshot& snapshot);
// The unverified text wins over "This device"; then the activity label, then the verified system.
std::optional<std::string> deviceSubtitle(const family::TrustedDevice& device, bool isThisDevice);
std::optional<std::string> deviceSubtitle(const family::TrustedDevice& device, bool isThisDevice,
                                          const std::optional<std::string>& activityLabel);
// "ic_tablet", "ic_laptop", else "ic_smartphone" (phones and unknown form factors).
std::string deviceIcon(family::DeviceFormFactor formFactor);
// "secondaryTextColor" for an unverified device, "accent" otherwise.
std::string deviceTint(family::DeviceListing listing);
// Only another device that is removable offers "Remove device".
bool offersRemoval(const family::TrustedDevice& device, bool isThisDevice);

enum class DeviceAccessory { none, spinner, menu };
// The removal's spinner on the device being removed; else the options menu when it has options.
DeviceAccessory deviceAccessory(const sharedviewmodel::trusted_devices::Content& content,
                                const family::TrustedDevice& device, bool hasOptions);
// A removal or the sign-out of the others is running (the same for every row).
bool isBusy(const sharedviewmodel::trusted_devices::Content& content);
// The sign-out card shows from two devices on.
bool showsSignOutOthers(const sharedviewmodel::trusted_devices::Content& content);

// "Remove <name>?", or "Remove this device?" while no device is held.
std::string removeConfirmationTitle(const std::optional<std::string>& shortName);
// "Options for <name>".
std::string optionsLabel(const std::string& shortName);

// An activity entry's icon by its kind (a device's by its form factor, "ic_monitor_smartphone"
// when unknown) and its tint ("errorColor" for a warning, whatever the kind).
std::string entryIcon(sharedviewmodel::AccessChangeKind kind, family::DeviceFormFactor formFactor);
std::string entryTint(bool warning);

}  // namespace vorla::app::security_page
