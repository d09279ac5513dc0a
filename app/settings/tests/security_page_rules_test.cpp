// The security pages' rules alone: the two summaries of the security card, the sync status
// header, the PIN card's texts, the devices' order, subtitles, badges, options and accessories,
// the activity entries' icons, and the states read back from the maps the view models give QML.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/settings/security_page_rules.hpp"
#include "app/settings/security_pages.hpp"
#include "platform/qt/to_qml.hpp"

namespace vorla::app::security_page_rules_test {
namespace {

using family::DeviceFormFactor;
using family::DeviceListing;
using family::PinSettingState;
using family::TrustedDevice;
using sharedviewmodel::AccessChangeKind;
using sharedviewmodel::CloudSyncUiState;
namespace rules = security_page;
namespace td = sharedviewmodel::trusted_devices;

// Only the id, the listing and the signed-in flag are set. The other fields keep their defaults,
// so a test that needs a label or a platform sets it itself. The flag has three values: true,
// false and absent, and the summary below treats absent differently from false.
TrustedDevice device(std::string id, DeviceListing listing = DeviceListing::LISTED,
                     std::optional<bool> signedIn = std::nullopt) {
  TrustedDevice d;
  d.deviceId = std::move(id);
  d.listing = listing;
  d.signedIn = signedIn;
  return d;
}

// The current device defaults to "a", so a list holding device("a") contains this device. The
// summary and sign-out cases rely on that default, while the ordering test builds its own snapshot
// with "me".
td::Content contentOf(std::vector<TrustedDevice> devices, std::string current = "a") {
  td::Content content;
  content.snapshot.currentDeviceId = std::move(current);
  content.snapshot.trustedDevices = std::move(devices);
  return content;
}

TEST(SecurityPageRules, TheDevicesSummaryCountsTrustedAndSignedOutDevices) {
  struct Case {
    const char* name;
    sharedviewmodel::TrustedDevicesUiState state;
    const char* summary;
  };
  // Worked through for the three-device row: the flags are true, false and absent, all three count
  // as trusted, and just the explicit false counts as signed out, which gives "3 trusted devices ·
  // 1 signed out". A lone current device replaces the count with "Only this device", but the
  // signed-out part is still appended.
  const Case cases[] = {
      {"one device", contentOf({device("a")}), "Only this device"},
      {"none", contentOf({}), "0 trusted devices"},
      {"three, one signed out",
       contentOf({device("a", DeviceListing::LISTED, true), device("b", DeviceListing::LISTED, false), device("c")}),
       "3 trusted devices · 1 signed out"},
      {"no signed-in flag counts but is never signed out", contentOf({device("a"), device("b")}), "2 trusted devices"},
      {"this device alone, signed out", contentOf({device("a", DeviceListing::LISTED, false)}),
       "Only this device · 1 signed out"},
      {"error", td::Error{"boom"}, "Couldn’t load your devices"},
      {"loading", td::Loading{}, "Loading…"},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::devicesSummary(c.state), c.summary) << c.name;
}

TEST(SecurityPageRules, TheActivitySummaryCountsUnseenChanges) {
  EXPECT_EQ(rules::activitySummary(0), "Who joined, devices added, PIN changes");
  // A negative count falls back to the same descriptive text as zero instead of being printed as a
  // number.
  EXPECT_EQ(rules::activitySummary(-1), "Who joined, devices added, PIN changes");
  EXPECT_EQ(rules::activitySummary(1), "1 new change");
  EXPECT_EQ(rules::activitySummary(5), "5 new changes");
}

TEST(SecurityPageRules, TheStatusHeaderFollowsTheSyncState) {
  CloudSyncUiState attention;
  attention.title = "Plain";
  attention.summary = "Plain summary";
  attention.requiresAttention = true;
  attention.primaryActionLabel = "Fix";
  // Copied from the plain attention state, so it carries both pairs of texts at once. The expected
  // row then proves that the issue's title and summary replace the plain ones, while icon, tint
  // and button stay as they were.
  CloudSyncUiState issue = attention;
  issue.issueTitle = "Issue";
  issue.issueSummary = "Issue summary";
  issue.issueDetail = "Detail";
  CloudSyncUiState syncing;
  syncing.title = "Checking";
  syncing.isSyncing = true;
  // The label is filled in on purpose: the expected header has no button and an empty label, so a
  // running sync drops an action that the state does offer.
  syncing.primaryActionLabel = "Ignored";
  CloudSyncUiState current;
  current.title = "Synced";
  current.isCurrent = true;
  current.primaryActionLabel = "Family host";
  // Set without requiresAttention, and the expected row has no detail. Issue details therefore
  // reach the header through the attention branch and do not leak into a synced one.
  current.issueDetail = "not shown";
  // No flag is set, which stands for a state that has not been determined yet. It shares the plain
  // cloud icon with the offline state but differs in the header's boolean: true here, as while
  // syncing, and false once offline is known.
  CloudSyncUiState unknown;
  CloudSyncUiState offline;
  offline.isOffline = true;
  // Just the settings flag is set, without isCurrent. The header still gets the same icon as a
  // synced state, and because there is no action label it gets no button either.
  CloudSyncUiState hosted;
  hosted.showsRunnerSettings = true;

  using B = rules::HeaderButton;
  struct Case {
    const char* name;
    CloudSyncUiState state;
    rules::SyncHeader header;
  };
  // Each expected header lists icon, tint, title, summary, optional detail, the boolean, the
  // button style and the button's label. The button is prominent when attention is required and
  // plain text when current, both with the label taken from the state.
  const Case cases[] = {
      {"attention without an issue", attention,
       {"ic_cloud_alert", "errorColor", "Plain", "Plain summary", std::nullopt, false, B::prominent, "Fix"}},
      {"attention with an issue", issue,
       {"ic_cloud_alert", "errorColor", "Issue", "Issue summary", "Detail", false, B::prominent, "Fix"}},
      {"syncing", syncing, {"ic_cloud_sync", "accent", "Checking", "", std::nullopt, true, B::none, ""}},
      {"current", current, {"ic_cloud_check", "accent", "Synced", "", std::nullopt, false, B::text, "Family host"}},
      {"host settings", hosted, {"ic_cloud_check", "accent", "", "", std::nullopt, false, B::none, ""}},
      {"offline", offline, {"ic_cloud", "accent", "", "", std::nullopt, false, B::none, ""}},
      {"not yet known", unknown, {"ic_cloud", "accent", "", "", std::nullopt, true, B::none, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::syncStatusHeader(c.state), c.header) << c.name;
}

TEST(SecurityPageRules, ThePinCardAndRowTextsFollowTheState) {
  EXPECT_EQ(rules::pinCardTexts(PinSettingState::LOCKED).title, "Your PIN is locked");
  EXPECT_EQ(rules::pinCardTexts(PinSettingState::LOCKED).message,
            "Too many wrong attempts. Set a new PIN so you can get back into your chats on a new device.");
  EXPECT_EQ(rules::pinCardTexts(PinSettingState::NEEDS_SET_AGAIN).title, "Set your PIN again");
  EXPECT_EQ(rules::pinCardTexts(PinSettingState::NEEDS_SET_AGAIN).message,
            "Your PIN’s protection needs to be renewed. Until then it can’t get you back into your chats on a new "
            "device.");
  EXPECT_EQ(rules::pinCardTexts(PinSettingState::OFF).title, "Set a PIN");
  EXPECT_EQ(rules::pinCardTexts(PinSettingState::OFF).message,
            "Your PIN is how you get back into your chats on a new device. Without one, losing this device means "
            "losing access.");
  EXPECT_EQ(rules::pinRowAction(PinSettingState::ON), "Change");
  // Every state tested here other than ON offers "Set", including a locked PIN and one to be set
  // again: in both of these a PIN existed before, yet the row does not say "Change".
  for (auto state : {PinSettingState::OFF, PinSettingState::LOCKED, PinSettingState::NEEDS_SET_AGAIN}) {
    EXPECT_EQ(rules::pinRowAction(state), "Set");
  }
}

TEST(SecurityPageRules, ThisDeviceComesFirstThenListedBeforeUnverifiedInAStableOrder) {
  family::DevicesSnapshot snapshot;
  snapshot.currentDeviceId = "me";
  // The current device is made the hardest case: unverified and fifth of six. It must move to the
  // front anyway. The remaining l1, l2, l3 and u1, u2 are interleaved, so the expected order fails
  // if the grouping is missing or if a group's members change their relative order.
  snapshot.trustedDevices = {device("u1", DeviceListing::UNVERIFIED), device("l1"), device("u2", DeviceListing::UNVERIFIED),
                             device("l2"), device("me", DeviceListing::UNVERIFIED), device("l3")};
  std::vector<std::string> order;
  for (const auto& d : rules::sortedDevices(snapshot)) order.push_back(d.deviceId);
  EXPECT_EQ(order, (std::vector<std::string>{"me", "l1", "l2", "l3", "u1", "u2"}));
}

TEST(SecurityPageRules, ADeviceRowsSubtitleBadgeOptionsAndAccessory) {
  // This device has a platform, a version and a label all at once, so each subtitle check below
  // shows which source wins, not merely which one is available.
  TrustedDevice listed = device("b");
  listed.platform = "Linux";
  listed.osVersion = "6.1";
  listed.verifiedLabel = "Desk";
  TrustedDevice unverified = device("me", DeviceListing::UNVERIFIED);
  // The subtitle: unverified wins over this device; then activity, then the verified system.
  EXPECT_EQ(rules::deviceSubtitle(unverified, true), "Couldn’t be verified · Vorla will remove it");
  EXPECT_EQ(rules::deviceSubtitle(listed, true), "This device");
  EXPECT_EQ(rules::deviceSubtitle(listed, false, std::string("Active today")), "Active today");
  // Without an activity text the platform and the version are joined with a space. The verified
  // label is not used here, since it names the device and is not part of its subtitle.
  EXPECT_EQ(rules::deviceSubtitle(listed, false, std::nullopt), "Linux 6.1");
  // With no activity and no platform the answer is absent rather than an empty string, so a row
  // can leave its subtitle out altogether.
  EXPECT_EQ(rules::deviceSubtitle(device("c"), false), std::nullopt);

  EXPECT_EQ(rules::deviceIcon(DeviceFormFactor::TABLET), "ic_tablet");
  EXPECT_EQ(rules::deviceIcon(DeviceFormFactor::COMPUTER), "ic_laptop");
  EXPECT_EQ(rules::deviceIcon(DeviceFormFactor::PHONE), "ic_smartphone");
  // An unknown form factor falls back to the phone icon in the device list. The activity entries
  // below choose a different icon for the same value, so the two rules cannot share one mapping.
  EXPECT_EQ(rules::deviceIcon(DeviceFormFactor::UNKNOWN), "ic_smartphone");
  EXPECT_EQ(rules::deviceTint(DeviceListing::UNVERIFIED), "secondaryTextColor");
  EXPECT_EQ(rules::deviceTint(DeviceListing::LISTED), "accent");

  // Removal is offered for a listed device other than this one. This device is excluded by the
  // second argument, and an unverified one by its listing, in line with the subtitle that says it
  // will be removed anyway.
  EXPECT_FALSE(rules::offersRemoval(listed, true));
  EXPECT_TRUE(rules::offersRemoval(listed, false));
  EXPECT_FALSE(rules::offersRemoval(device("u", DeviceListing::UNVERIFIED), false));

  // Three devices including the current "a", so there are others to sign out. The list with "a"
  // alone just below is the boundary at which the sign-out card disappears.
  auto content = contentOf({device("a"), listed, device("c")});
  EXPECT_FALSE(rules::isBusy(content));
  EXPECT_TRUE(rules::showsSignOutOthers(content));
  EXPECT_FALSE(rules::showsSignOutOthers(contentOf({device("a")})));
  EXPECT_EQ(rules::deviceAccessory(content, listed, true), rules::DeviceAccessory::menu);
  EXPECT_EQ(rules::deviceAccessory(content, listed, false), rules::DeviceAccessory::none);
  // The content is now busy with "b". The accessory rule compares this id with the device it is
  // asked about, so the same content yields a spinner for "b" and a menu for "c".
  content.revokingDeviceId = "b";
  EXPECT_TRUE(rules::isBusy(content));
  // The device being removed shows the spinner although it has options; the others keep theirs.
  EXPECT_EQ(rules::deviceAccessory(content, listed, true), rules::DeviceAccessory::spinner);
  EXPECT_EQ(rules::deviceAccessory(content, device("c"), true), rules::DeviceAccessory::menu);
  // Cleared first, so that the busy answer below can come from the sign-out flag alone and not
  // from the removal before it.
  content.revokingDeviceId.reset();
  content.isSigningOutOthers = true;
  EXPECT_TRUE(rules::isBusy(content));

  EXPECT_EQ(rules::removeConfirmationTitle(std::string("Desk")), "Remove Desk?");
  // Without a verified label the question falls back to "this device" instead of leaving a gap in
  // the sentence.
  EXPECT_EQ(rules::removeConfirmationTitle(std::nullopt), "Remove this device?");
  EXPECT_EQ(rules::optionsLabel("Desk"), "Options for Desk");
}

TEST(SecurityPageRules, AnEntrysIconFollowsItsKindAndAWarningIsTintedAsAnError) {
  struct Case {
    AccessChangeKind kind;
    DeviceFormFactor formFactor;
    const char* icon;
  };
  // The first four rows vary the form factor within the DEVICE kind, where it decides the icon.
  // The PIN row gives a phone as form factor and still expects the key, so the kind is looked at
  // first.
  const Case cases[] = {
      {AccessChangeKind::DEVICE, DeviceFormFactor::PHONE, "ic_smartphone"},
      {AccessChangeKind::DEVICE, DeviceFormFactor::TABLET, "ic_tablet"},
      {AccessChangeKind::DEVICE, DeviceFormFactor::COMPUTER, "ic_laptop"},
      {AccessChangeKind::DEVICE, DeviceFormFactor::UNKNOWN, "ic_monitor_smartphone"},
      {AccessChangeKind::PIN, DeviceFormFactor::PHONE, "ic_key_round"},
      {AccessChangeKind::MEMBER, DeviceFormFactor::UNKNOWN, "ic_users"},
      {AccessChangeKind::HOST, DeviceFormFactor::UNKNOWN, "ic_server"},
      {AccessChangeKind::FAMILY, DeviceFormFactor::UNKNOWN, "ic_house"},
      {AccessChangeKind::AGENT, DeviceFormFactor::UNKNOWN, "ic_link"},
      {AccessChangeKind::WARNING, DeviceFormFactor::UNKNOWN, "ic_alert_circle"},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::entryIcon(c.kind, c.formFactor), c.icon);
  EXPECT_EQ(rules::entryTint(true), "errorColor");
  EXPECT_EQ(rules::entryTint(false), "accent");
}

// What QML receives from the view models reads back into the same states.
TEST(SecurityPageRules, TheStatesReadBackFromTheirQmlMaps) {
  // The flag is an explicit false, which must survive the map as false and not collapse into
  // absent. The other two devices leave it absent, so both readings are covered in one list.
  TrustedDevice named = device("b", DeviceListing::LISTED, false);
  named.verifiedLabel = "Desk";
  named.createdAt = "2026-01-05T15:45:00Z";
  auto content = contentOf({device("a"), named, device("u", DeviceListing::UNVERIFIED)});
  content.revokingDeviceId = "b";
  content.errorMessage = "failed";
  const sharedviewmodel::TrustedDevicesUiState states[] = {content, td::Error{"down"}, td::Loading{}};
  for (const auto& state : states) {
    // The comparison is between whole variants, so the alternative and everything in it must
    // match. Loading and an error, which carry no snapshot, have to come back as themselves too.
    EXPECT_TRUE(trustedDevicesStateFromQml(platform::toQml(state).toMap()) == state);
  }
  CloudSyncUiState sync;
  sync.title = "T";
  sync.requiresAttention = true;
  sync.issueDetail = "D";
  // The action is NONE while a label is present. The reader must restore both as they are and not
  // derive one from the other.
  sync.primaryAction = sharedviewmodel::CloudSyncPrimaryAction::NONE;
  sync.primaryActionLabel = "Go";
  EXPECT_EQ(cloudSyncStateFromQml(platform::toQml(sync).toMap()), sync);
  sharedviewmodel::AccessChanges changes;
  // Each field is given explicitly, so one lost on the way through the map shows up as a
  // difference. The moment is above 2^32 and below 2^53: it would break if narrowed to 32 bits,
  // yet a double still holds it exactly.
  changes.account.push_back({.id = "n1",
                             .text = "Desk was added",
                             .unseen = true,
                             .warning = true,
                             .kind = AccessChangeKind::PIN,
                             .observedAtMs = 1'767'000'000'000,
                             .deviceFormFactor = DeviceFormFactor::TABLET});
  EXPECT_EQ(accessChangesFromQml(platform::toQml(changes).toMap()), changes);
}

}  // namespace
}  // namespace vorla::app::security_page_rules_test
