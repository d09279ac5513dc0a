/*
 * Turns shared state into the texts, icon names, tints and flags of the security pages. The
 * functions are pure: they keep no state, can be called in any order and give their result from
 * their arguments alone. Where several conditions hold at once, the order of the tests decides
 * which one shows, so reordering them changes what the person sees.
 */
#include "app/settings/security_page_rules.hpp"

#include <algorithm>

namespace vorla::app::security_page {

using family::DeviceFormFactor;
using family::DeviceListing;
using family::PinSettingState;
using family::TrustedDevice;
using sharedviewmodel::AccessChangeKind;
namespace td = sharedviewmodel::trusted_devices;

std::string devicesSummary(const sharedviewmodel::TrustedDevicesUiState& state) {
  if (const auto* content = std::get_if<td::Content>(&state)) {
    const auto& devices = content->snapshot.trustedDevices;
    // signedIn has three cases: true, false and not reported. Testing has_value() first keeps an
    // unreported device out of the count and makes the dereference valid.
    const auto signedOut = std::count_if(devices.begin(), devices.end(),
                                         [](const TrustedDevice& d) { return d.signedIn.has_value() && !*d.signedIn; });
    // Example: three devices, one with signedIn false and one with no flag, give "3 trusted
    // devices · 1 signed out". An empty list gives "0 trusted devices".
    std::string text = devices.size() == 1 ? std::string(kOnlyThisDevice)
                                           : std::to_string(devices.size()) + " trusted devices";
    if (signedOut > 0) text += kSeparator + std::to_string(signedOut) + " signed out";
    return text;
  }
  if (std::holds_alternative<td::Error>(state)) return kDevicesLoadFailed;
  return kLoading;
}

std::string activitySummary(int unseen) {
  // Zero and negative counts both get the text that describes what the page lists.
  if (unseen < 1) return kActivityNothingNew;
  if (unseen == 1) return "1 new change";
  return std::to_string(unseen) + " new changes";
}

SyncHeader syncStatusHeader(const sharedviewmodel::CloudSyncUiState& state) {
  SyncHeader header;
  // First match wins: attention hides a running sync, and a running sync hides the check mark.
  // Being offline has no icon of its own.
  header.icon = state.requiresAttention                          ? "ic_cloud_alert"
                : state.isSyncing                                ? "ic_cloud_sync"
                : (state.isCurrent || state.showsRunnerSettings) ? "ic_cloud_check"
                                                                 : "ic_cloud";
  header.tint = state.requiresAttention ? "errorColor" : "accent";
  // An issue may lack a title or summary; each falls back separately to the ordinary text, so the
  // header can mix the two.
  header.title = state.requiresAttention ? state.issueTitle.value_or(state.title) : state.title;
  header.message = state.requiresAttention ? state.issueSummary.value_or(state.summary) : state.summary;
  if (state.requiresAttention) header.detail = state.issueDetail;
  const bool known = state.requiresAttention || state.isOffline || state.isCurrent || state.showsRunnerSettings;
  // With nothing known and no action to offer, the state counts as still loading. Example: all
  // flags false and no label gives a spinner; the same flags with a label give a text button and
  // no spinner.
  header.isLoading = state.isSyncing || (!known && !state.primaryActionLabel.has_value());
  // While syncing, the button stays at none even if a label is present, so spinner and button do
  // not show together.
  if (!state.isSyncing && state.primaryActionLabel) {
    header.button = state.requiresAttention ? HeaderButton::prominent : HeaderButton::text;
    header.buttonTitle = *state.primaryActionLabel;
  }
  return header;
}

PinCardTexts pinCardTexts(PinSettingState state) {
  switch (state) {
    case PinSettingState::LOCKED:
      return {"Your PIN is locked",
              "Too many wrong attempts. Set a new PIN so you can get back into your chats on a new device."};
    case PinSettingState::NEEDS_SET_AGAIN:
      return {"Set your PIN again",
              "Your PIN’s protection needs to be renewed. Until then it can’t get you back into your chats on a new "
              "device."};
    case PinSettingState::OFF:
    case PinSettingState::ON:
      // Leaves the switch for the shared texts below, which also serve as the result for a value
      // outside the enumerators.
      break;
  }
  return {"Set a PIN",
          "Your PIN is how you get back into your chats on a new device. Without one, losing this device means losing "
          "access."};
}

std::string pinRowAction(PinSettingState state) { return state == PinSettingState::ON ? "Change" : "Set"; }

std::vector<TrustedDevice> sortedDevices(const family::DevicesSnapshot& snapshot) {
  // The snapshot is const, so a copy is sorted.
  std::vector<TrustedDevice> devices = snapshot.trustedDevices;
  const auto rank = [&](const TrustedDevice& d) {
    // Tested before the listing, so this device stays first even when it is itself unverified.
    if (d.deviceId == snapshot.currentDeviceId) return 0;
    return d.listing == DeviceListing::UNVERIFIED ? 2 : 1;
  };
  // The sort must be stable, as rank knows only three groups and equal ranks keep the snapshot's
  // order. Example: unverified B, listed C, current A, listed D become A, C, D, B.
  std::stable_sort(devices.begin(), devices.end(),
                   [&](const TrustedDevice& a, const TrustedDevice& b) { return rank(a) < rank(b); });
  return devices;
}

std::optional<std::string> deviceSubtitle(const TrustedDevice& device, bool isThisDevice,
                                          const std::optional<std::string>& activityLabel) {
  // The order is the rule here: an unverified device shows the warning even when it is this device
  // or has an activity label.
  if (device.listing == DeviceListing::UNVERIFIED) return std::string(kUnverifiedSubtitle);
  if (isThisDevice) return std::string(kThisDevice);
  if (activityLabel) return activityLabel;
  return device.verifiedSystem();
}

std::optional<std::string> deviceSubtitle(const TrustedDevice& device, bool isThisDevice) {
  return deviceSubtitle(device, isThisDevice, device.activityLabel());
}

std::string deviceIcon(DeviceFormFactor formFactor) {
  switch (formFactor) {
    case DeviceFormFactor::TABLET: return "ic_tablet";
    case DeviceFormFactor::COMPUTER: return "ic_laptop";
    case DeviceFormFactor::PHONE:
    case DeviceFormFactor::UNKNOWN: break;
  }
  return "ic_smartphone";
}

std::string deviceTint(DeviceListing listing) {
  return listing == DeviceListing::UNVERIFIED ? "secondaryTextColor" : "accent";
}

bool offersRemoval(const TrustedDevice& device, bool isThisDevice) { return !isThisDevice && device.removable(); }

bool isBusy(const td::Content& content) { return content.revokingDeviceId.has_value() || content.isSigningOutOthers; }

DeviceAccessory deviceAccessory(const td::Content& content, const TrustedDevice& device, bool hasOptions) {
  // An empty revokingDeviceId equals no id, so without a removal no row gets the spinner. The test
  // precedes hasOptions, so the spinner replaces the menu on that row.
  if (content.revokingDeviceId == device.deviceId) return DeviceAccessory::spinner;
  return hasOptions ? DeviceAccessory::menu : DeviceAccessory::none;
}

bool showsSignOutOthers(const td::Content& content) { return content.snapshot.trustedDevices.size() >= 2; }

std::string removeConfirmationTitle(const std::optional<std::string>& shortName) {
  return shortName ? "Remove " + *shortName + "?" : std::string("Remove this device?");
}

std::string optionsLabel(const std::string& shortName) { return "Options for " + shortName; }

std::string entryIcon(AccessChangeKind kind, DeviceFormFactor formFactor) {
  switch (kind) {
    case AccessChangeKind::DEVICE:
      switch (formFactor) {
        case DeviceFormFactor::PHONE: return "ic_smartphone";
        case DeviceFormFactor::TABLET: return "ic_tablet";
        case DeviceFormFactor::COMPUTER: return "ic_laptop";
        // Leaves only the inner switch and reaches the combined icon below, unlike deviceIcon(),
        // which shows an unknown form factor as a phone.
        case DeviceFormFactor::UNKNOWN: break;
      }
      return "ic_monitor_smartphone";
    case AccessChangeKind::PIN: return "ic_key_round";
    case AccessChangeKind::MEMBER: return "ic_users";
    case AccessChangeKind::HOST: return "ic_server";
    case AccessChangeKind::FAMILY: return "ic_house";
    case AccessChangeKind::AGENT: return "ic_link";
    case AccessChangeKind::WARNING: return "ic_alert_circle";
  }
  // Reached only by a value outside the enumerators.
  return "ic_alert_circle";
}

// The flag is separate from the kind: a DEVICE entry with warning set keeps its device icon and
// gets the error tint.
std::string entryTint(bool warning) { return warning ? "errorColor" : "accent"; }

}  // namespace vorla::app::security_page
