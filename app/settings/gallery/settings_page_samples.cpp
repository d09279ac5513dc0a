// The gallery's settings pages (import Vorla.Settings.Gallery): SettingsPageSamples makes each
// page's view model over a fixed state of its own (no shared core): the main page of a signed-in
// account, sign-out, delete account (acknowledged, with a pending deletion), the address being
// edited and its confirmation; the devices and activity pages' view models ("content",
// "removing", "error", "locked": two devices and a locked PIN; with entries or empty) and the sync states of the page's header ("synced",
// "attention"). Only the settings renderer links it.
#include <QObject>
#include <QtQml/qqml.h>

#include <chrono>
#include <memory>
#include <vector>

#include "app/settings/cloud_sync_view_model.hpp"
#include "app/settings/delete_account_view_model.hpp"
#include "app/settings/trusted_devices_view_model.hpp"
#include "app/settings/settings_main_view_model.hpp"
#include "app/settings/sign_out_view_model.hpp"
#include "app/signin/edit_email_view_model.hpp"
#include "platform/async/state_stream.hpp"

namespace vorla::app {
namespace {

namespace sa = sharedviewmodel::settings_account;
namespace sm = sharedviewmodel::settings_main;
using sharedviewmodel::DeleteAccountUiState;
using sharedviewmodel::EditEmailUiState;
using sharedviewmodel::SignOutUiState;

// The invokables build view models over streams held here, and no stream is written after it is
// made, so a page stays in its state whatever is pressed. The main, sign-out, deletion and e-mail
// pages read one member stream each; the devices, activity and sync pages get new streams at each
// call, because their state depends on the argument.
class SettingsPageSamples : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE QObject* mainPage() {
    // With a parent set, QML does not take ownership of the returned object; it lives until this
    // one is destroyed. The same goes for the other view models made here.
    return new SettingsMainViewModel(main_.asStateStream(), nullptr, nullptr, this);
  }
  Q_INVOKABLE QObject* signOut() {
    // The actions are empty lambdas rather than unset functions: calling an unset std::function
    // throws std::bad_function_call, while these can be pressed in the gallery without effect.
    return new SignOutViewModel(SignOutCalls{.uiState = signOut_.asStateStream(),
                                             .confirmSignOut = [] {},
                                             .cancel = [] {},
                                             .dismissError = [] {}},
                                this);
  }
  Q_INVOKABLE QObject* deleteAccount() {
    // setAcknowledged drops its value, so the page keeps showing deletion_'s acknowledged state
    // even after the user unticks it.
    return new DeleteAccountViewModel(DeleteAccountCalls{.uiState = deletion_.asStateStream(),
                                                         .retryDeletion = [] {},
                                                         .setAcknowledged = [](bool) {},
                                                         .beginDeletion = [] {},
                                                         .dismissError = [] {}},
                                      this);
  }
  Q_INVOKABLE QObject* editEmail() { return new EditEmailViewModel(calls(), nullptr, this); }
  // Reads the same stream as editEmail(), so both pages show the same pair of addresses.
  Q_INVOKABLE QObject* confirmation() { return new EmailChangeConfirmationViewModel(calls(), this); }

  // A name other than "error" and "locked" gives the content state, and "removing" only adds the
  // running removal to it.
  Q_INVOKABLE QObject* devices(const QString& which) {
    namespace td = sharedviewmodel::trusted_devices;
    // Only a starting value: the branches below either replace it or return a model over a state
    // of their own.
    sharedviewmodel::TrustedDevicesUiState state = td::Loading{};
    if (which == "error") {
      state = td::Error{"Trusted Devices couldn’t be loaded. Check your connection and try again."};
    } else if (which == "locked") {
      td::Content content;
      content.snapshot.currentDeviceId = "desk";
      content.snapshot.trustedDevices = {device("desk", "Linux", "Desk PC", true), device("phone", "Android", "Pixel 8", true)};
      // Returns early because this is the one sample with a PIN status; the shared return at the
      // end passes none.
      return streamsModel(content, {}, family::PinSettingStatus{.state = family::PinSettingState::LOCKED});
    } else {
      td::Content content;
      content.snapshot.currentDeviceId = "desk";
      // One device for each value of signedIn: true, false and not known.
      content.snapshot.trustedDevices = {device("desk", "Linux", "Desk PC", true), device("phone", "Android", "Pixel 8", false),
                                         device("tab", "iOS", "iPad", std::nullopt)};
      // Built without device(), so it has no platform, version or label set, only an id and its
      // unverified listing.
      content.snapshot.trustedDevices.push_back(family::TrustedDevice{.deviceId = "old", .listing = family::DeviceListing::UNVERIFIED});
      // The id has to match an entry in the list above; here it is the phone, the device that is
      // signed out.
      if (which == "removing") content.revokingDeviceId = "phone";
      state = content;
    }
    return streamsModel(state, {});
  }
  Q_INVOKABLE QObject* activity(bool empty) {
    using sharedviewmodel::AccessChangeKind;
    // Taken at each call, so the entries keep the same age whenever the gallery is drawn: 60'000
    // ms is one minute ago, 3'600'000 one hour and 7'200'000 two hours.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    sharedviewmodel::AccessChanges changes;
    if (!empty) {
      // Newest first, and each entry shows another case: unseen with a form factor, plain, a
      // warning, and one whose time is 0 instead of an offset from now.
      changes.account = {
          {.id = "1", .text = "Pixel 8 was added", .unseen = true, .kind = AccessChangeKind::DEVICE, .observedAtMs = now - 60'000,
           .deviceFormFactor = family::DeviceFormFactor::PHONE},
          {.id = "2", .text = "Your PIN was changed", .kind = AccessChangeKind::PIN, .observedAtMs = now - 3'600'000},
          {.id = "3", .text = "Two devices claimed the same name", .warning = true, .kind = AccessChangeKind::DEVICE,
           .observedAtMs = now - 7'200'000},
          {.id = "4", .text = "Bea joined the family", .kind = AccessChangeKind::MEMBER, .observedAtMs = 0}};
    }
    // The activity page uses the same view model type as the devices page. Its data is in the
    // changes alone, so the device state is left at loading; with empty set, the changes are
    // default-made.
    return streamsModel(td_loading(), changes);
  }
  // Any name but "attention" gives the synced state.
  Q_INVOKABLE QObject* cloudSync(const QString& which) {
    sharedviewmodel::CloudSyncUiState state;
    if (which == "attention") {
      state.title = "Chats are synced";
      state.requiresAttention = true;
      state.issueTitle = "Restore access to your chats";
      state.issueSummary = "This device can’t read your synced chats yet.";
      state.issueDetail = "Approve it from another device, or use your PIN.";
      state.primaryActionLabel = "Restore access";
    } else {
      state.title = "Chats are synced";
      state.summary = "Your chats are encrypted and up to date on your devices.";
      state.isCurrent = true;
    }
    // The stream is allocated on its own and kept in syncStates_, so it outlasts this call and
    // does not move when a later call grows the vector. The reference to the vector's element is
    // used only before that can happen.
    auto& stream = syncStates_.emplace_back(std::make_unique<platform::MutableStateStream<sharedviewmodel::CloudSyncUiState>>(state));
    return new CloudSyncViewModel(stream->asStateStream(), this);
  }

 private:
  static sharedviewmodel::TrustedDevicesUiState td_loading() { return sharedviewmodel::trusted_devices::Loading{}; }
  // The optional signedIn is passed on as it is, so a caller can leave it unknown. The listing
  // keeps its default.
  static family::TrustedDevice device(std::string id, std::string platform, std::string label, std::optional<bool> signedIn) {
    family::TrustedDevice d;
    d.deviceId = std::move(id);
    d.platform = std::move(platform);
    d.osVersion = "1";
    d.verifiedLabel = std::move(label);
    d.signedIn = signedIn;
    return d;
  }
  // Gives each view model a set of streams of its own, so several devices and activity pages can
  // stand side by side in different states. Leaving out pin means no PIN status at all, which is
  // not the same as a status that says locked.
  QObject* streamsModel(const sharedviewmodel::TrustedDevicesUiState& state, const sharedviewmodel::AccessChanges& changes,
                        std::optional<family::PinSettingStatus> pin = std::nullopt) {
    auto& held = devices_.emplace_back(std::make_unique<DevicesStreams>(state, changes, pin));
    return new TrustedDevicesViewModel(TrustedDevicesStreams{.uiState = held->state.asStateStream(),
                                                             .pinStatus = held->pin.asStateStream(),
                                                             .changes = held->changes.asStateStream(),
                                                             .isAuthenticatingForPin = held->authenticating.asStateStream(),
                                                             .dismissError = [] {}},
                                       this);
  }
  // Has to come before devices_, whose type names it; the function bodies above may use it because
  // they are compiled with the whole class known. authenticating starts false and stays so.
  struct DevicesStreams {
    DevicesStreams(const sharedviewmodel::TrustedDevicesUiState& s, const sharedviewmodel::AccessChanges& c,
                   std::optional<family::PinSettingStatus> p)
        : state(s), pin(std::move(p)), changes(c) {}
    platform::MutableStateStream<sharedviewmodel::TrustedDevicesUiState> state;
    platform::MutableStateStream<std::optional<family::PinSettingStatus>> pin;
    platform::MutableStateStream<sharedviewmodel::AccessChanges> changes;
    platform::MutableStateStream<bool> authenticating{false};
  };
  std::vector<std::unique_ptr<DevicesStreams>> devices_;
  std::vector<std::unique_ptr<platform::MutableStateStream<sharedviewmodel::CloudSyncUiState>>> syncStates_;

  EditEmailCalls calls() {
    return EditEmailCalls{.uiState = email_.asStateStream(),
                          .prepareForEditing = [] {},
                          .setEmail = [](const std::string&) {},
                          .isEmailValid = [](const std::string& email, const std::string& current) { return email != current; },
                          .continueToConfirmation = [] {},
                          .confirmEmailChange = [] {},
                          .dismissError = [] {}};
  }

  // Set once here and read by every main page made from this object.
  platform::MutableStateStream<SettingsMainViewModel::UiState> main_{
      sm::Content{.versionString = "1.2 (34)",
                  .accountState = sa::SignedIn{"robin@example.test", "Robin"},
                  .showInferenceStats = true,
                  .notifications = model::NotificationSetting::ON}};
  platform::MutableStateStream<SignOutUiState> signOut_{SignOutUiState{}};
  platform::MutableStateStream<DeleteAccountUiState> deletion_{
      DeleteAccountUiState{.acknowledged = true, .hasPendingDeletion = true}};
  platform::MutableStateStream<EditEmailUiState> email_{
      EditEmailUiState{.currentEmail = "robin@example.test", .email = "robin.new@example.test"}};
};

// Initialising this constant registers the type at program start, with no call from elsewhere. The
// gallery's other samples use the same import name and version, so one import brings them
// together.
const bool registered = [] {
  qmlRegisterType<SettingsPageSamples>("Vorla.Settings.Gallery", 1, 0, "SettingsPageSamples");
  return true;
}();

}  // namespace
}  // namespace vorla::app

#include "settings_page_samples.moc"
