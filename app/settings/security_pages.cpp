/*
 * Bridges QML and the security page rules. State arrives as variant maps, read() rebuilds the C++
 * records from them, the rules decide what to show, and the result goes back as a map of plain
 * values for the markup. Actions take the other path: call() hands a name and an argument either
 * to an installed replacement or to callSharedCore(), which picks the shared object. The page
 * object keeps no page state; the only state here is the process-wide replacement in
 * installedCalls().
 */
#include "app/settings/security_pages.hpp"

#include <boost/describe.hpp>
#include <boost/describe/enum_from_string.hpp>
#include <boost/mp11.hpp>

#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/settings/security_page_rules.hpp"
#include "platform/core/values.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/sharedviewmodel/family/family_access_request_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_invitations_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_pin_host.hpp"

namespace vorla::app {

namespace {

namespace rules = security_page;
namespace td = sharedviewmodel::trusted_devices;

// These two traits let read() recognise optionals and vectors at compile time: the primary
// template answers false and the partial specialisation matches the wrapper with any element type.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// The inverse of toQml for the described records these pages read.
template <class T>
void read(const QVariant& value, T& out) {
  // Only the branch that matches T is compiled, so T needs described members only if it reaches
  // the last one. A new kind of field needs its own branch before that.
  if constexpr (std::is_same_v<T, std::string>) {
    out = value.toString().toStdString();
  } else if constexpr (std::is_same_v<T, bool>) {
    // Must come before the integral branch, because std::is_integral_v<bool> is true as well.
    out = value.toBool();
  } else if constexpr (std::is_integral_v<T>) {
    // A value that does not convert gives 0, and the cast narrows without a range check.
    out = static_cast<T>(value.toLongLong());
  } else if constexpr (std::is_enum_v<T>) {
    // An unknown name leaves out as it was, so the caller's initial value is the fallback.
    boost::describe::enum_from_string(value.toString().toStdString().c_str(), out);
  } else if constexpr (IsOptional<T>::value) {
    // Both QML forms of absence, null and undefined, clear the optional. Without this test an
    // absent text would become an engaged empty string.
    if (value.isNull() || !value.isValid()) {
      out.reset();
    } else {
      typename T::value_type inner{};
      read(value, inner);
      out = std::move(inner);
    }
  } else if constexpr (IsVector<T>::value) {
    // Cleared first, so reading into a filled vector replaces its elements. A value that converts
    // to no list leaves it empty.
    out.clear();
    for (const QVariant& element : value.toList()) {
      typename T::value_type inner{};
      read(element, inner);
      out.push_back(std::move(inner));
    }
  } else {
    const QVariantMap map = value.toMap();
    using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
    // Walks the public members that the record describes and looks each up by its own name, so map
    // keys must match the C++ member names. Nested records, optionals and lists are handled by the
    // recursive read().
    boost::mp11::mp_for_each<Members>([&](auto member) {
      const auto found = map.constFind(QString::fromLatin1(member.name));
      // A missing key leaves the member untouched; keys that match no member are ignored.
      if (found != map.constEnd()) read(*found, out.*member.pointer);
    });
  }
}

template <class T>
T readAs(const QVariantMap& map) {
  // Value-initialised, so members whose keys are missing have defined values.
  T out{};
  // Wrapped in a QVariant because read() takes one at every level and unwraps a record with
  // toMap().
  read(QVariant(map), out);
  return out;
}

QVariant textOrNull(const std::optional<std::string>& text) { return platform::toQml(text); }
QString qml(const std::string& text) { return QString::fromStdString(text); }

SecurityPageCall& installedCalls() {
  // Created on first use and shared by all SecurityPages objects. It is returned by reference so
  // that setCallsForTesting() can replace it; an empty one means that calls go to the shared core.
  static SecurityPageCall calls;
  return calls;
}

// Resolves only the object that the matching branch needs. argument matters to "revoke" alone,
// where it is the device id. A name that matches no branch does nothing, so a new action needs a
// branch here as well as its use in QML.
void callSharedCore(const QString& name, const QString& argument) {
  const di::Inject inject;
  if (name == "refreshDevices") {
    inject.trustedDevicesSharedViewModel()->refresh();
  } else if (name == "refreshPinStatus") {
    inject.trustedDevicesSharedViewModel()->refreshPinStatus();
  } else if (name == "refreshRequests") {
    inject.familyAccessRequestSharedViewModel()->refresh();
  } else if (name == "refreshInvitations") {
    inject.familyInvitationsSharedViewModel()->refresh();
  } else if (name == "refreshMembers") {
    inject.familyMembersSharedViewModel()->refresh();
  } else if (name == "changePin") {
    inject.settingsPinHost()->changePin();
  } else if (name == "openDevices") {
    inject.settingsFlowCoordinator()->onDevicesSelected();
  } else if (name == "openActivity") {
    inject.settingsFlowCoordinator()->onAccessActivitySelected();
  } else if (name == "openRunner") {
    inject.settingsFlowCoordinator()->onRunnerSelected();
  } else if (name == "performPrimaryAction") {
    inject.cloudSyncSharedViewModel()->performPrimaryAction();
  } else if (name == "revoke") {
    inject.trustedDevicesSharedViewModel()->revoke(argument.toStdString());
  } else if (name == "signOutOtherDevices") {
    inject.trustedDevicesSharedViewModel()->signOutOtherDevices();
  } else if (name == "dismissError") {
    inject.trustedDevicesSharedViewModel()->dismissError();
  } else if (name == "confirmCancel") {
    inject.familyInvitationsSharedViewModel()->confirmCancel();
  } else if (name == "keepInvite") {
    inject.familyInvitationsSharedViewModel()->keepInvite();
  }
}

}  // namespace

sharedviewmodel::TrustedDevicesUiState trustedDevicesStateFromQml(const QVariantMap& map) {
  // The kind entry tells which alternative of the variant the map holds, and it must equal the
  // type name from platform::typeName. A missing or unknown kind reads as Loading, so an empty map
  // is a valid input.
  const QString kind = map.value(QString::fromLatin1(platform::kQmlKindKey)).toString();
  if (kind == QString::fromStdString(platform::typeName<td::Content>())) return readAs<td::Content>(map);
  if (kind == QString::fromStdString(platform::typeName<td::Error>())) return readAs<td::Error>(map);
  return td::Loading{};
}

sharedviewmodel::CloudSyncUiState cloudSyncStateFromQml(const QVariantMap& map) {
  return readAs<sharedviewmodel::CloudSyncUiState>(map);
}

sharedviewmodel::AccessChanges accessChangesFromQml(const QVariantMap& map) {
  return readAs<sharedviewmodel::AccessChanges>(map);
}

SecurityPages::SecurityPages(QObject* parent) : QObject(parent) {}

QVariantMap SecurityPages::header(const QVariantMap& cloudSync) const {
  const auto header = rules::syncStatusHeader(cloudSyncStateFromQml(cloudSync));
  // QML compares these words, so a new HeaderButton value needs a word here; until then it comes
  // out as "none".
  const char* button = header.button == rules::HeaderButton::prominent ? "prominent"
                       : header.button == rules::HeaderButton::text    ? "text"
                                                                       : "none";
  return {{"icon", qml(header.icon)},
          {"tint", qml(header.tint)},
          {"title", qml(header.title)},
          {"message", qml(header.message)},
          {"detail", textOrNull(header.detail)},
          {"isLoading", header.isLoading},
          {"button", QString::fromLatin1(button)},
          {"buttonTitle", qml(header.buttonTitle)}};
}

QVariantMap SecurityPages::pinCard(const QString& state) const {
  // Starts at OFF so that a name the enum does not know yields the "Set a PIN" texts.
  family::PinSettingState parsed = family::PinSettingState::OFF;
  boost::describe::enum_from_string(state.toStdString().c_str(), parsed);
  const auto texts = rules::pinCardTexts(parsed);
  return {{"title", qml(texts.title)}, {"message", qml(texts.message)}};
}

QVariantMap SecurityPages::security(const QVariantMap& devices, const QVariant& pinStatus,
                                    const QVariantMap& changes) const {
  std::optional<family::PinSettingStatus> status;
  // Null or undefined leaves status empty, which hides both the PIN row and the card. Example: OFF
  // gives the row with "Set" and the card, ON gives the row with "Change" and no card.
  read(pinStatus, status);
  // Counted once, so the summary text and the dot agree: 0 gives the descriptive text without a
  // dot, 2 gives "2 new changes" with one.
  const int unseen = accessChangesFromQml(changes).unseenCount();
  return {{"devicesSummary", qml(rules::devicesSummary(trustedDevicesStateFromQml(devices)))},
          {"activitySummary", qml(rules::activitySummary(unseen))},
          {"showsActivityDot", unseen > 0},
          {"showsPinRow", status.has_value()},
          {"pinAction", status ? qml(rules::pinRowAction(status->state)) : QString()},
          {"showsPinCard", status.has_value() && status->state != family::PinSettingState::ON},
          {"pinState", status ? platform::toQml(status->state) : QVariant::fromValue(nullptr)}};
}

QVariantMap SecurityPages::devices(const QVariantMap& devices) const {
  const auto state = trustedDevicesStateFromQml(devices);
  if (const auto* error = std::get_if<td::Error>(&state)) {
    return {{"kind", QStringLiteral("Error")}, {"message", qml(error->message)}};
  }
  const auto* content = std::get_if<td::Content>(&state);
  // Neither Error nor Content is left as Loading. Only Content carries rows, so QML has to check
  // kind before it reads them.
  if (!content) return {{"kind", QStringLiteral("Loading")}};
  // One flag for the whole page: while a removal or a sign-out runs, it also disables the sign-out
  // button.
  const bool busy = rules::isBusy(*content);
  QVariantList rows;
  for (const auto& device : rules::sortedDevices(content->snapshot)) {
    const bool isThis = device.deviceId == content->snapshot.currentDeviceId;
    // Feeds both offersRemoval and the accessory, so a menu appears only on a row that has
    // something to offer. Example: with b being revoked among this device, b and a removable c,
    // the accessories are none, spinner and menu.
    const bool removal = rules::offersRemoval(device, isThis);
    const auto accessory = rules::deviceAccessory(*content, device, removal);
    const char* accessoryName = accessory == rules::DeviceAccessory::spinner ? "spinner"
                                : accessory == rules::DeviceAccessory::menu  ? "menu"
                                                                             : "none";
    rows.push_back(QVariantMap{{"deviceId", qml(device.deviceId)},
                               {"shortName", qml(device.shortName())},
                               {"subtitle", textOrNull(rules::deviceSubtitle(device, isThis))},
                               {"icon", qml(rules::deviceIcon(device.formFactor()))},
                               {"tint", qml(rules::deviceTint(device.listing))},
                               {"isThisDevice", isThis},
                               {"offersRemoval", removal},
                               {"accessory", QString::fromLatin1(accessoryName)},
                               {"optionsLabel", qml(rules::optionsLabel(device.shortName()))}});
  }
  return {{"kind", QStringLiteral("Content")},
          {"busy", busy},
          {"rows", rows},
          {"showsSignOut", rules::showsSignOutOthers(*content)},
          {"isSigningOutOthers", content->isSigningOutOthers},
          {"signOutDisabled", busy}};
}

QString SecurityPages::removeTitle(const QVariant& shortName) const {
  std::optional<std::string> name;
  // A null name stays absent and gives the general title; any other value is put into the question
  // as text.
  read(shortName, name);
  return qml(rules::removeConfirmationTitle(name));
}

QVariantList SecurityPages::activity(const QVariantMap& changes) const {
  QVariantList entries;
  for (const auto& item : accessChangesFromQml(changes).all()) {
    // An empty time label becomes null below, so QML can tell that there is no subtitle by the
    // same test as for other absent values.
    const std::string label = item.timeLabel();
    entries.push_back(QVariantMap{{"id", qml(item.id)},
                                  {"text", qml(item.text)},
                                  {"subtitle", label.empty() ? QVariant::fromValue(nullptr) : QVariant(qml(label))},
                                  {"unseen", item.unseen},
                                  {"icon", qml(rules::entryIcon(item.kind, item.deviceFormFactor))},
                                  {"tint", qml(rules::entryTint(item.warning))}});
  }
  return entries;
}

void SecurityPages::refreshAll() const {
  // Each name goes through call() separately, so an installed replacement sees five calls in this
  // order and the shared core gets a guarded run for each.
  for (const char* name : {"refreshDevices", "refreshPinStatus", "refreshRequests", "refreshInvitations", "refreshMembers"}) {
    call(QString::fromLatin1(name));
  }
}

void SecurityPages::refreshFamily() const {
  // The family part of refreshAll(), without devices and PIN status.
  for (const char* name : {"refreshRequests", "refreshInvitations", "refreshMembers"}) call(QString::fromLatin1(name));
}

void SecurityPages::call(const QString& name, const QString& argument) const {
  // An installed call takes over completely: it gets every name, known or not, and the return
  // keeps the shared core from being reached.
  if (const auto& calls = installedCalls()) {
    calls(name, argument);
    return;
  }
  platform::runGuarded([&] { callSharedCore(name, argument); });
}

// Applies to every SecurityPages object in the process and stays until replaced; setting an empty
// call restores the route to the shared core.
void SecurityPages::setCallsForTesting(SecurityPageCall calls) { installedCalls() = std::move(calls); }

}  // namespace vorla::app
