// The settings and model card mirrors over the real shared view models of a process container of
// the test's own: what each shows before any delivery, one assignment per later value, a release
// while a value is on its way, two instances alike; then what the trusted devices, PIN prompt
// and settings main view models derive from their states.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/settings/cloud_sync_view_model.hpp"
#include "app/settings/model_card_view_model.hpp"
#include "app/settings/pin_prompt_view_model.hpp"
#include "app/settings/settings_main_view_model.hpp"
#include "app/settings/trusted_devices_view_model.hpp"
#include "platform/async/shared_stream.hpp"
#include "platform/core/values.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/tests/recording_error_reporting.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/models/models_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_main_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/trusted_devices_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"
#include "shared/sharedviewmodel/tests/model_catalogue_fakes.hpp"
#include "shared/sharedviewmodel/tests/settings_view_model_fakes.hpp"

namespace vorla::app::settings_mirrors_test {
namespace {

using platform::uitest::nextMainTurns;
using platform::uitest::waitUntil;
using sharedviewmodel::ModelsSharedViewModel;
using sharedviewmodel::TrustedDevicesSharedViewModel;
using sharedviewmodel::testing_support::FakeAuthRepo;
namespace ds = inference::download_state;
namespace sa = sharedviewmodel::settings_account;
namespace td = sharedviewmodel::trusted_devices;

// The first id becomes the current device, so the list must not be empty. It is copied before the
// loop moves the strings out; the other way round the current id could end up empty.
family::DevicesSnapshot devicesOf(std::vector<std::string> ids) {
  family::DevicesSnapshot snapshot;
  snapshot.accountId = "acc";
  snapshot.currentDeviceId = ids.front();
  for (auto& id : ids) {
    family::TrustedDevice device;
    device.deviceId = std::move(id);
    snapshot.trustedDevices.push_back(std::move(device));
  }
  return snapshot;
}

// Publishes what the test sets; a removal fails; a refresh answers the two devices.
class ScriptedDevices final : public family::IDevicesRepo {
 public:
  // Starts absent, as if no list had been read yet. Setting it plays a change that arrives from
  // outside, without anyone asking for a refresh.
  platform::MutableStateStream<std::optional<family::DevicesSnapshot>> published{std::nullopt};
  platform::StateStream<std::optional<family::DevicesSnapshot>> snapshot() const override {
    return published.asStateStream();
  }
  // The answer is returned and not published, so it reaches the shared view model by the call
  // alone. It has two devices, which the published list of three can be told apart from.
  family::DevicesSnapshot refresh() override { return devicesOf({"this", "other"}); }
  bool removeSelf(const std::string&) override { return false; }
  family::DevicesRefresh revoke(const family::DevicesSnapshot&, const std::string&) override {
    // The exception stands for a failed request. The error test relies on the shared view model
    // turning it into its REMOVE_FAILED message while keeping the list.
    throw std::runtime_error("offline");
  }
  std::pair<std::int32_t, family::DevicesRefresh> revokeOthers(const family::DevicesSnapshot&) override {
    throw std::runtime_error("offline");
  }
};

// Answers the PIN status the test sets; nothing else is asked of it here.
class ScriptedPins final : public family::IPinAccountRepo {
 public:
  // Atomic, because the test changes it on its own thread while a status request may be reading it
  // on another.
  std::atomic<family::PinSettingState> state{family::PinSettingState::OFF};
  family::PinSettingStatus settingStatus(const std::string&) override { return {state.load(), 2}; }

  family::PinEntryState attempt(const std::string&, std::shared_ptr<const family::PinRecoveryMaterial>,
                                const std::string&, const MonotonicNow&, const Released&) override {
    unused();
  }
  family::PinEntryState attemptStatus(const std::string&, std::shared_ptr<const family::PinRecoveryMaterial>,
                                      const MonotonicNow&) override {
    unused();
  }
  std::shared_ptr<const family::PinRecoveryMaterial> beginRecovery(const std::string&) override { unused(); }
  family::FamilySetupSnapshot createAccount(const std::string&, const std::string&, const StageCallback&) override {
    unused();
  }
  family::FamilySetupSnapshot personalReset(const std::string&, const std::string&, const StageCallback&) override {
    unused();
  }
  family::PinRegistrationReceipt registerPin(const std::string&, const std::string&, const StageCallback&) override {
    unused();
  }
  family::PinRegistrationStatus registration(const std::string&) override { unused(); }
  family::PersonalResetPreview resetPreview(const std::string&) override { unused(); }

 private:
  // Marked noreturn so that the overrides above can end in this call without returning a value. A
  // call that the mirrors are not expected to make then raises an error instead of giving a
  // made-up answer.
  [[noreturn]] static void unused() { throw std::logic_error("not asked by the PIN prompt"); }
};

const inference::ModelVariant& liquid() { return inference::ModelVariant::LFM_2_5(); }

// Every shared object the mirrors read, in a process container of the test's own.
// Public: the table's rows reach into it.
class SettingsMirrors : public ::testing::Test {
 public:
  void SetUp() override {
    // The account id is the same "acc" that devicesOf() puts into its snapshots, so the device
    // lists belong to the signed-in account.
    auth->signIn("acc", "ada@example.test");
    // The library is set before its view model reads it.
    library->recommended = inference::ModelRecommendation{{liquid()}, liquid()};
    // The total of 9'000'000 is the same one the model card's row uses for its downloads, so size
    // and progress agree.
    library->setSizes(liquid().id, 0, 9'000'000);
    catalogue->active.set(liquid());
    library->downloading.set(liquid());
    // Built here and not in its member initializer, unlike the other shared view models, since the
    // library and the catalogue have to be filled in before it exists.
    models = std::make_shared<ModelsSharedViewModel>(catalogue, std::make_shared<lumar::NoOpAnalyticsService>(),
                                                     ticks.asFlow());
    // A container left over from another test is dropped before the new one starts, otherwise a
    // mirror could resolve an object of a fixture that no longer exists.
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    // Each factory hands out the object the fixture already holds instead of building one. The
    // mirrors and the test therefore look at the same instances, which the identity checks further
    // down depend on.
    module->single<sharedviewmodel::CloudSyncSharedViewModel>([this](platform::Container&) { return cloudSync; });
    module->single<TrustedDevicesSharedViewModel>([this](platform::Container&) { return devices; });
    // The written return type converts the fake's pointer to the base type under which it is
    // registered.
    module->single<sharedviewmodel::PinSetupSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<sharedviewmodel::PinSetupSharedViewModel> { return pinSetup; });
    module->single<sharedviewmodel::SettingsMainSharedViewModel>([this](platform::Container&) { return settingsMain; });
    module->single<flowcoordinator::SettingsFlowCoordinator>([this](platform::Container&) { return flow; });
    module->single<ModelsSharedViewModel>([this](platform::Container&) { return models; });
    platform::Container::startGlobal({module});
  }
  void TearDown() override {
    // The container goes first, as its factories capture this fixture and it may hold references
    // to the view models. Then the view models are released, and last the shared job is cancelled
    // and joined, so no work of theirs is still running when the remaining members are destroyed.
    platform::Container::resetGlobalForTesting();
    models.reset();
    settingsMain.reset();
    devices.reset();
    cloudSync.reset();
    scope.job()->cancelAndJoin();
  }

  // Declared first because the shared view models below receive it in their initializers. Members
  // are built in the order of declaration, so moving it down would pass on an object that does not
  // exist yet.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor);
  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  // Cloud sync: offline until the network comes back.
  std::shared_ptr<account::AccountAccessRepo> access = std::make_shared<account::AccountAccessRepo>();
  // Starting offline gives cloud sync a definite first state. A later update(true) is the single
  // change that moves it on to checking.
  std::shared_ptr<inference::NetworkStatusRepo> network = std::make_shared<inference::NetworkStatusRepo>(false, false);
  std::shared_ptr<sharedviewmodel::CloudSyncSharedViewModel> cloudSync =
      std::make_shared<sharedviewmodel::CloudSyncSharedViewModel>(
          sharedviewmodel::CloudSyncSharedViewModel::Collaborators{
              .accessController = access,
              .authRepo = auth,
              .loginFlowCoordinator = std::make_shared<flowcoordinator::LoginFlowCoordinator>(),
              .resumeSetup = [](auto) {},
              .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
              .scope = scope,
              .network = network});
  // Trusted devices and the PIN.
  std::shared_ptr<ScriptedDevices> deviceList = std::make_shared<ScriptedDevices>();
  std::shared_ptr<ScriptedPins> pins = std::make_shared<ScriptedPins>();
  // It shares the authentication fake with the other view models, so signing out in one row
  // affects them all. The PIN row uses this to make the status absent.
  std::shared_ptr<TrustedDevicesSharedViewModel> devices = std::make_shared<TrustedDevicesSharedViewModel>(
      TrustedDevicesSharedViewModel::Collaborators{.devices = deviceList,
                                                   .authRepo = auth,
                                                   .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
                                                   .scope = scope,
                                                   .pins = pins,
                                                   // No `accessChanges`: the mirrors show no access changes.
                                                   .toast = [](const std::string&) {}});
  // A fake whose state the test writes directly, so the authentication flag can be raised without
  // going through a PIN setup.
  std::shared_ptr<sharedviewmodel::FakePinSetupSharedViewModel> pinSetup =
      std::make_shared<sharedviewmodel::FakePinSetupSharedViewModel>();
  // Settings main.
  std::shared_ptr<sharedviewmodel::testing_support::FakeSettingsRepo> settingsRepo =
      std::make_shared<sharedviewmodel::testing_support::FakeSettingsRepo>();
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> flow =
      std::make_shared<flowcoordinator::SettingsFlowCoordinator>();
  // Handed to the settings view model by address, so it is declared before it and destroyed after
  // it.
  model::ToastManager toasts;
  std::shared_ptr<sharedviewmodel::SettingsMainSharedViewModel> settingsMain =
      std::make_shared<sharedviewmodel::SettingsMainSharedViewModel>(sharedviewmodel::SettingsMainSharedViewModel::Collaborators{
          .errorReporting = std::make_shared<lumar::testing::RecordingErrorReporting>(),
          .settingsRepo = settingsRepo,
          .authRepo = auth,
          .settingsCoordinator = flow,
          .analyticsService = std::make_shared<lumar::NoOpAnalyticsService>(),
          .scope = scope,
          .toasts = &toasts});
  // Models: the liquid variant downloading.
  std::shared_ptr<sharedviewmodel::testing_support::FakeModelLibrary> library =
      std::make_shared<sharedviewmodel::testing_support::FakeModelLibrary>(std::vector<inference::ModelVariant>{liquid()});
  std::shared_ptr<sharedviewmodel::testing_support::TestCatalogue> catalogue =
      std::make_shared<sharedviewmodel::testing_support::TestCatalogue>(library);
  // The tests emit nothing on this stream. The model card is moved by setting the library's
  // download state instead.
  platform::MutableSharedStream<ModelsSharedViewModel::Tick> ticks{0, 16};
  // Empty until SetUp creates it. The factory registered there reads this member when it is
  // called, not when it is registered.
  std::shared_ptr<ModelsSharedViewModel> models;
};

// One mirror: how its shared value is moved to the first value and then to the next (each
// waits until the shared view model holds it, one change each), what the view model shows (as
// text), the shared value in the same form, and the signal each assignment emits.
struct Mirror {
  const char* name;
  // Answers whether the value arrived, so that a failing row stops the test with its name in the
  // trace.
  std::function<bool(SettingsMirrors&)> first;
  // Makes the change and answers the wait for it, so that a test may act before it waits.
  std::function<std::function<bool()>(SettingsMirrors&)> next;
  std::function<std::unique_ptr<QObject>()> make;
  // Shown and shared values are compared as text because the rows have different state types. Both
  // functions of a row must therefore produce the same form, including anything appended to it.
  std::function<std::string(QObject&)> shown;
  std::function<std::string(SettingsMirrors&)> shared;
  // The string made by the SIGNAL macro, in the form that QSignalSpy accepts for an object known
  // just as a QObject.
  const char* assigned;
};

template <class VM>
VM& as(QObject& object) {
  // The cast is unchecked. It holds because each row uses it with the very type that its own make
  // function creates.
  return static_cast<VM&>(object);
}

// Callers name the state type explicitly: a lambda does not let the compiler deduce State through
// std::function. The stream's current value is polled, so the condition has to describe a value
// that stays and not one that merely passes by.
template <class State>
bool holds(const platform::StateStream<State>& stream, std::function<bool(const State&)> done) {
  return waitUntil([&] { return done(stream.value()); });
}
// The stream and the condition are taken by value and copied into the returned function, as it
// runs after this call has ended. The change itself has already been made by then; what is put off
// is just the wait.
template <class State>
std::function<bool()> awaits(platform::StateStream<State> stream, std::function<bool(const State&)> done) {
  return [stream, done] { return holds<State>(stream, done); };
}

// Each call builds a new table, and the rows reach the fixture through their argument. They act on
// the same fixture one after another, so a row finds the state that earlier rows left behind, and
// the order matters.
std::vector<Mirror> mirrors() {
  using sharedviewmodel::CloudSyncSharedViewModel;
  using PinStatus = std::optional<family::PinSettingStatus>;
  return {
      {"cloud sync",
       [](SettingsMirrors& t) {
         // Nothing is changed here: the network started offline, so the row just waits until the
         // shared view model has worked that out.
         return holds<sharedviewmodel::CloudSyncUiState>(t.cloudSync->uiState(), [](const auto& s) {
           return s == CloudSyncSharedViewModel::offlineState();
         });
       },
       [](SettingsMirrors& t) {
         t.network->update(true);
         return awaits<sharedviewmodel::CloudSyncUiState>(t.cloudSync->uiState(), [](const auto& s) {
           return s == CloudSyncSharedViewModel::checkingState();
         });
       },
       [] { return std::make_unique<CloudSyncViewModel>(); },
       [](QObject& vm) { return platform::toText(as<CloudSyncViewModel>(vm).uiState()); },
       [](SettingsMirrors& t) { return platform::toText(t.cloudSync->uiState().value()); }, SIGNAL(uiStateChanged())},
      {"trusted devices",
       [](SettingsMirrors& t) {
         t.devices->refresh();
         return holds<sharedviewmodel::TrustedDevicesUiState>(
             t.devices->uiState(), [](const auto& s) { return std::holds_alternative<td::Content>(s); });
       },
       [](SettingsMirrors& t) {
         // Published rather than refreshed, since a refresh would answer the same two devices
         // again. The count of three tells this value from the first one.
         t.deviceList->published.set(devicesOf({"this", "other", "third"}));
         return awaits<sharedviewmodel::TrustedDevicesUiState>(t.devices->uiState(), [](const auto& s) {
           const auto* content = std::get_if<td::Content>(&s);
           return content && content->snapshot.trustedDevices.size() == 3;
         });
       },
       [] { return std::make_unique<TrustedDevicesViewModel>(); },
       [](QObject& vm) { return platform::toText(as<TrustedDevicesViewModel>(vm).uiState()); },
       [](SettingsMirrors& t) { return platform::toText(t.devices->uiState().value()); }, SIGNAL(uiStateChanged())},
      {"settings main",
       [](SettingsMirrors& t) {
         // The state is a tuple whose first element holds the account. SetUp has already signed
         // the user in, so this waits for the settings view model to take that over.
         return holds<SettingsMainViewModel::UiState>(t.settingsMain->uiState(), [](const auto& s) {
           return std::holds_alternative<sa::SignedIn>(std::get<0>(s).accountState);
         });
       },
       [](SettingsMirrors& t) {
         t.settingsRepo->setShowInferenceStats(true);
         return awaits<SettingsMainViewModel::UiState>(t.settingsMain->uiState(),
                                                      [](const auto& s) { return std::get<0>(s).showInferenceStats; });
       },
       [] { return std::make_unique<SettingsMainViewModel>(); },
       [](QObject& vm) {
         // The flag is added to the text on both sides, so that turning it on makes the two texts
         // differ for certain. It is read through the mirror's own accessor here, which checks
         // that as well as the stored state.
         const auto& model = as<SettingsMainViewModel>(vm);
         return platform::toText(model.uiState()) + (model.showInferenceStats() ? " stats" : "");
       },
       [](SettingsMirrors& t) {
         const auto state = t.settingsMain->uiState().value();
         return platform::toText(state) + (std::get<0>(state).showInferenceStats ? " stats" : "");
       },
       SIGNAL(uiStateChanged())},
      {"model card",
       [](SettingsMirrors& t) {
         // One of nine million is a fraction of about 0.11, which passes the 0.1 asked for here
         // but not the 0.2 of the next step. Two of nine million is about 0.22, so each condition
         // matches its own value and not the other's.
         t.library->download.set(ds::Downloading{1'000'000, 9'000'000});
         return holds<sharedviewmodel::ModelsUiState>(t.models->uiState(), [](const auto& s) {
           return s.phase == sharedviewmodel::ModelReadinessPhase::DOWNLOADING && s.downloadFraction > 0.1f;
         });
       },
       [](SettingsMirrors& t) {
         t.library->download.set(ds::Downloading{2'000'000, 9'000'000});
         return awaits<sharedviewmodel::ModelsUiState>(t.models->uiState(),
                                                      [](const auto& s) { return s.downloadFraction > 0.2f; });
       },
       [] { return std::make_unique<ModelCardViewModel>(); },
       [](QObject& vm) { return platform::toText(as<ModelCardViewModel>(vm).uiState()); },
       [](SettingsMirrors& t) { return platform::toText(t.models->uiState().value()); }, SIGNAL(uiStateChanged())},
      // Last: it signs the user out.
      {"PIN prompt",
       [](SettingsMirrors& t) {
         // Asked again until it answers: a refresh another row started may still be on its way.
         t.pins->state = family::PinSettingState::ON;
         // ON differs from the OFF the fixture starts with, so an answer from an earlier request
         // does not satisfy the condition. The request is repeated within the poll for that
         // reason.
         return waitUntil([&t] {
           t.devices->refreshPinStatus();
           const PinStatus status = t.devices->pinStatus().value();
           return status && status->state == family::PinSettingState::ON;
         });
       },
       [](SettingsMirrors& t) {
         // Signed out: the status goes absent.
         t.auth->authState.set(account::auth_state::Unauthenticated{});
         // Asked after the sign-out, so that this request is made without an account. Its result
         // is an absent status, not one of the PIN states.
         t.devices->refreshPinStatus();
         return awaits<PinStatus>(t.devices->pinStatus(), [](const PinStatus& s) { return !s.has_value(); });
       },
       [] { return std::make_unique<PinPromptViewModel>(); },
       [](QObject& vm) { return platform::toText(as<PinPromptViewModel>(vm).state()); },
       [](SettingsMirrors& t) {
         // The prompt mirrors just the state and not the whole status. The shared value is reduced
         // to the same optional before it is turned into text, otherwise the two could not match.
         const auto status = t.devices->pinStatus().value();
         return platform::toText(status ? std::optional(status->state) : std::nullopt);
       },
       SIGNAL(stateChanged())},
  };
}

TEST_F(SettingsMirrors, EachShowsTheSharedValueAtOnceThenAssignsEachLaterOneOnce) {
  for (const auto& m : mirrors()) {
    SCOPED_TRACE(m.name);
    // The shared value is in place before the mirror is made. That lets the next comparison tell a
    // value read in the constructor from one delivered later.
    ASSERT_TRUE(m.first(*this));
    const std::string before = m.shared(*this);
    auto vm = m.make();
    // No main turn has run: read at construction.
    EXPECT_EQ(m.shown(*vm), before);
    QSignalSpy spy(vm.get(), m.assigned);
    // The first delivery is the current value again.
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 1; }));
    EXPECT_EQ(m.shown(*vm), before);
    // The number so far is kept as a base, since the repeated first value also counts as an
    // assignment. What is checked below is the difference and not an absolute count.
    const int delivered = spy.count();

    ASSERT_TRUE(m.next(*this)());
    const std::string after = m.shared(*this);
    // Guards the rest of the test: with equal texts the wait below would succeed at once and prove
    // nothing about the delivery.
    ASSERT_NE(after, before);
    ASSERT_TRUE(waitUntil([&] { return m.shown(*vm) == after; }));
    // The extra turns give a second, superfluous assignment the chance to arrive. Without them the
    // count could be read too early and a double delivery would go unnoticed.
    nextMainTurns();
    EXPECT_EQ(spy.count(), delivered + 1);
  }
}

TEST_F(SettingsMirrors, TwoInstancesShowTheSameAndOneReleasedMidDeliveryIsLeftAlone) {
  for (const auto& m : mirrors()) {
    SCOPED_TRACE(m.name);
    ASSERT_TRUE(m.first(*this));
    // Three mirrors of the same shared object: two that stay and are compared with it, and one
    // that is released while the value is under way. The release must not disturb the other two.
    auto page = m.make();
    auto other = m.make();
    auto released = m.make();
    // Released while the new value is on its way to it: nothing reaches it (ASan sees any write).
    const auto arrived = m.next(*this);
    // The change has been made but not yet waited for, so the main turns that deliver it are still
    // to come. Waiting before this line would deliver the value first and leave nothing to test.
    released.reset();
    ASSERT_TRUE(arrived());
    const std::string after = m.shared(*this);
    ASSERT_TRUE(waitUntil([&] { return m.shown(*page) == after && m.shown(*other) == after; }));
    // A late delivery to the released mirror would run in these turns, still within its own row of
    // the table and before the next one starts.
    nextMainTurns();
  }
}

TEST_F(SettingsMirrors, TheTrustedDevicesErrorIsShownOnlyInContentAndClosingItDismisses) {
  TrustedDevicesViewModel page;
  // Loading.
  EXPECT_TRUE(std::holds_alternative<td::Loading>(page.uiState()));
  EXPECT_FALSE(page.isShowingError());
  // An absent message reaches QML as null and not as an empty string, so a page can tell the two
  // apart.
  EXPECT_TRUE(page.property("errorMessage").isNull());
  EXPECT_FALSE(page.pinStatus());
  EXPECT_FALSE(page.isAuthenticatingForPin());

  devices->refresh();
  ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<td::Content>(page.uiState()); }));
  EXPECT_FALSE(page.isShowingError());
  // The status comes separately from the device list, so it is awaited on its own. OFF is what the
  // scripted repository answers from the start, and the map carries it as the name of the enum
  // value.
  ASSERT_TRUE(waitUntil([&] { return page.pinStatus().has_value(); }));
  EXPECT_EQ(page.property("pinStatus").toMap().value("state").toString(), "OFF");
  // Writing false with nothing to clear still asks the shared view model, which keeps its content.
  page.setProperty("isShowingError", false);
  EXPECT_FALSE(page.isShowingError());

  // The scripted repository throws on every removal. The message then becomes part of the content,
  // which is why the kind checked below is still "Content" and not an error state.
  devices->revoke("other");
  ASSERT_TRUE(waitUntil([&] { return page.isShowingError(); }));
  EXPECT_EQ(page.errorMessage(), std::string(TrustedDevicesSharedViewModel::REMOVE_FAILED));
  EXPECT_EQ(page.property("errorMessage").toString().toStdString(), TrustedDevicesSharedViewModel::REMOVE_FAILED);
  EXPECT_EQ(page.property("uiState").toMap().value("kind").toString(), "Content");
  // Writing true does nothing.
  page.setProperty("isShowingError", true);
  // A few turns are let through before the check, so that an effect of writing true would have had
  // time to show.
  nextMainTurns();
  EXPECT_TRUE(page.isShowingError());
  EXPECT_TRUE(devices->uiState().value() == page.uiState());
  page.setProperty("isShowingError", false);
  // Awaited and not read at once, because the flag follows the state that comes back from the
  // shared view model. The list itself must still be there afterwards.
  ASSERT_TRUE(waitUntil([&] { return !page.isShowingError(); }));
  EXPECT_TRUE(std::holds_alternative<td::Content>(devices->uiState().value()));

  // The authentication flag of the PIN setup.
  pinSetup->state.update([](auto s) {
    s.isAuthenticating = true;
    return s;
  });
  ASSERT_TRUE(waitUntil([&] { return page.isAuthenticatingForPin(); }));
  EXPECT_TRUE(page.property("isAuthenticatingForPin").toBool());
}

TEST_F(SettingsMirrors, APinStatusGoingAbsentMakesThePromptsStateAbsent) {
  PinPromptViewModel prompt;
  EXPECT_FALSE(prompt.state());
  EXPECT_TRUE(prompt.property("state").isNull());
  // The prompt uses the very instance from the container and not one of its own, so a refresh
  // started by the test is seen by it.
  EXPECT_EQ(prompt.shared(), devices);
  pins->state = family::PinSettingState::NEEDS_SET_AGAIN;
  devices->refreshPinStatus();
  // An absent state compares unequal to any value, so the wait simply goes on until the status has
  // been answered.
  ASSERT_TRUE(waitUntil([&] { return prompt.state() == family::PinSettingState::NEEDS_SET_AGAIN; }));
  EXPECT_EQ(prompt.property("state").toString(), "NEEDS_SET_AGAIN");
  auth->authState.set(account::auth_state::Unauthenticated{});
  devices->refreshPinStatus();
  // The prompt must give up its earlier state and not keep the last known one, or it would go on
  // asking a signed-out user about a PIN.
  ASSERT_TRUE(waitUntil([&] { return !prompt.state(); }));
  EXPECT_TRUE(prompt.property("state").isNull());
}

TEST_F(SettingsMirrors, TheSettingsMainValuesComeFromTheAccountStateOfTheContent) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<bool(const SettingsMainViewModel&)> arrived;
    std::optional<std::string> email;
    std::optional<std::string> preferredName;
    std::optional<std::string> error;
    bool loading;
    bool pendingDeletion;
  };
  // One mirror lives through all the cases. Each step must therefore also clear what the one
  // before it had set: the email of the first case has to be gone in the second, and the error of
  // the third in the fourth.
  SettingsMainViewModel page;
  EXPECT_EQ(page.sharedViewModel(), settingsMain);
  EXPECT_EQ(page.flowCoordinator(), flow);
  // The argument matters for its type alone, and its contents are ignored. The predicate returned
  // checks which alternative the account state holds, so a case does not compare values before
  // they have arrived.
  const auto accountIs = [](auto kind) {
    return [](const SettingsMainViewModel& vm) {
      return std::holds_alternative<decltype(kind)>(std::get<0>(vm.uiState()).accountState);
    };
  };
  // The first case arranges nothing, as SetUp has signed the user in already. The others set the
  // authentication state directly and follow on from each other, so the list is a sequence and not
  // a set of independent cases.
  const std::vector<Case> cases = {
      {"signed in without a preferred name", [] {}, accountIs(sa::SignedIn{}), "ada@example.test", std::nullopt,
       std::nullopt, false, false},
      {"initializing", [&] { auth->authState.set(account::auth_state::Initializing{}); }, accountIs(sa::Loading{}),
       std::nullopt, std::nullopt, std::nullopt, true, false},
      {"failed", [&] { auth->authState.set(account::auth_state::Error{"Sign-in is unavailable."}); },
       accountIs(sa::Error{}), std::nullopt, std::nullopt, "Sign-in is unavailable.", false, false},
      {"signed out", [&] { auth->authState.set(account::auth_state::Unauthenticated{}); }, accountIs(sa::SignedOut{}),
       std::nullopt, std::nullopt, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    ASSERT_TRUE(waitUntil([&] { return c.arrived(page); }));
    EXPECT_EQ(page.accountEmail(), c.email);
    EXPECT_EQ(page.accountPreferredName(), c.preferredName);
    EXPECT_EQ(page.accountErrorMessage(), c.error);
    EXPECT_EQ(page.isAccountLoading(), c.loading);
    EXPECT_EQ(page.isAccountPendingDeletion(), c.pendingDeletion);
    // The optional and the QML property must agree: null exactly when the value is absent. An
    // empty string in its place would pass for a known but blank email.
    EXPECT_EQ(page.property("accountEmail").isNull(), !c.email);
    EXPECT_EQ(page.property("accountPreferredName").isNull(), !c.preferredName);
    EXPECT_EQ(page.property("accountErrorMessage").isNull(), !c.error);
    EXPECT_EQ(page.property("isAccountLoading").toBool(), c.loading);
    // The setting stays absent through all four account states, since none of the cases provides
    // one, and QML sees null for it each time.
    EXPECT_FALSE(page.pushNotificationSetting());
    EXPECT_TRUE(page.property("pushNotificationSetting").isNull());
  }
}

}  // namespace
}  // namespace vorla::app::settings_mirrors_test
