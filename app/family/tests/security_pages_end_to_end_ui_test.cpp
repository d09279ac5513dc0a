// The family and security page, its devices page and its activity page on screen over every
// local stand-in and the device directory's, with the real devices repository and trusted
// devices shared view model over Ada's device (its signed account list lists a second device of
// hers, and she founded a family). The family page counts "2 trusted devices"; signing out the
// other devices from the devices page commits the removal, posts "Signed out 1 other device"
// once and leaves "Only this device"; back on the family page, the activity page lists the
// account's recorded changes with their time labels. The pages follow the settings flow's step, as the settings sheet does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/family/tests/family_page_testing.hpp"
#include "app/settings/cloud_sync_view_model.hpp"
#include "app/settings/trusted_devices_view_model.hpp"
#include "app/shell/mac_app_phase.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/family/devices/devices_repo.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/family/tests/stand_in_family_device.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/settings/trusted_devices_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/access_change_fakes.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"
#include "testing/family_setup/devices_stand_in.hpp"
#include "testing/program/local_services.hpp"

namespace vorla::app::security_pages_end_to_end_ui_test {
namespace {

using encryption::ListKind;
using family::testing::AuthoredFamily;
using family::testing::StandInFamilyDevice;
using flowcoordinator::SettingsFlowCoordinator;
using flowcoordinator::SettingsFlowStep;
using platform::uitest::activate;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using sharedviewmodel::TrustedDevicesSharedViewModel;
using namespace std::chrono_literals;

constexpr const char* kFamily = "3f000000-0000-4000-8000-0000000000f5";

std::string keyText(std::uint8_t device) {
  return model::uuidFromBytes(family::testing::AuthoredAccount::keyId(device).view());
}

// The three pages as the settings sheet holds them, the one of the flow's step shown.
constexpr const char* kPages = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Settings
import Vorla.Family
Item {
  id: harness
  width: 640; height: 1000
  Environment.theme: AppTheme.theme
  property CloudSyncViewModel syncModel
  property TrustedDevicesViewModel devicesModel
  property string page: "family"
  CloudSyncView {
    visible: harness.page === "family"
    cloudSync: harness.syncModel; devices: harness.devicesModel
    requests: null; invitations: null; members: null
  }
  DevicesView { visible: harness.page === "devices"; viewModel: harness.devicesModel }
  AccessActivityView { visible: harness.page === "activity"; viewModel: harness.devicesModel }
}
)";

// Whether a visible item under `root` shows `text` as its title or text.
bool showsText(QQuickItem* root, const QString& text) {
  for (QQuickItem* child : root->childItems()) {
    if (!child->isVisible()) continue;
    if (child->property("title").toString() == text || child->property("text").toString() == text) return true;
    if (showsText(child, text)) return true;
  }
  return false;
}

// Every visible item under `root` whose objectName starts with `prefix`.
std::vector<QQuickItem*> shownStartingWith(QQuickItem* root, const QString& prefix) {
  std::vector<QQuickItem*> found;
  for (QQuickItem* child : root->childItems()) {
    if (!child->isVisible()) continue;
    if (child->objectName().startsWith(prefix)) found.push_back(child);
    const auto below = shownStartingWith(child, prefix);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}

class SecurityPagesEndToEndThreads : public ::testing::Test {
 protected:
  SecurityPagesEndToEndThreads() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-security-pages-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    crypto->initialize();
    services = std::make_unique<localservices::LocalServices>(
        localservices::LocalServicesOptions{.stateDirectory = root / "services"});
    directory = std::make_unique<localservices::DevicesStandIn>(services->backend(), services->lists());
  }

  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    MacAppPhase::shared().setPhase(platform::ScenePhase::Active);
    twoDevicesAndAFamily();
    ada->connectClients(*services);
    auth->signIn(ada->accountId, "ada@example.test");
    access->transition(
        model::account_access::SpaceReady{ada->accountId, ada->identity.keyId, ada->identity.personalSpaceId});
    devicesRepo = std::make_shared<family::DevicesRepo>(family::DevicesRepo::Collaborators{
        .rpc = ada->rpc,
        .devices = ada->devices,
        .crypto = crypto,
        .access = access,
        .auth = auth,
        .lists = ada->lists,
        // No `labels`: no label verifies here.
        .revokeTokens = [](const std::set<std::string>&) {}});
    devices = std::make_shared<TrustedDevicesSharedViewModel>(TrustedDevicesSharedViewModel::Collaborators{
        .devices = devicesRepo,
        .authRepo = auth,
        .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
        .scope = scope,
        .accessChanges = std::make_shared<sharedviewmodel::AccessChangesSource>(
            ada->lists, std::make_shared<sharedviewmodel::testing_support::FakeOwnLabels>(),
            std::make_shared<sharedviewmodel::testing_support::FakeMemberNames>(), [](const std::string&) {}),
        .toast =
            [this](const std::string& message) {
              std::lock_guard lock(mutex);
              toasts.push_back(message);
            }});

    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    module->single<SettingsFlowCoordinator>(
        [this](platform::Container&) -> std::shared_ptr<SettingsFlowCoordinator> { return flow; });
    module->single<TrustedDevicesSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<TrustedDevicesSharedViewModel> { return devices; });
    platform::Container::startGlobal({module});
    flow->onCloudSyncSelected();
  }
  void TearDown() override {
    view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sync.reset();
    devicesModel.reset();
    platform::Container::resetGlobalForTesting();
    scope.job()->cancelAndJoin();
    devices.reset();
    devicesRepo.reset();
  }
  ~SecurityPagesEndToEndThreads() override {
    directory.reset();
    services.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  // Ada's account list lists her devices 1 (this one) and 2, both in the device directory and
  // signed in; she founded a family of her own, which lists her account at that head.
  void twoDevicesAndAFamily() {
    ada = std::make_unique<StandInFamilyDevice>(crypto, root / "ada", services->backend().issueSession("ada@example.test"), 1);
    // This device keeps the genesis alone: device 2's addition arrives with the first refresh.
    ada->keep(ListKind::ACCOUNT, ada->list.id, ada->list.versions);
    ada->list.addDevice(2);
    auto& lists = services->lists();
    lists.seed(ListKind::ACCOUNT, ada->list.id, 1, ada->list.versions);
    const encryption::ListBytes familyId(model::uuidToBytes(kFamily));
    AuthoredFamily family(crypto, familyId, ada->list);
    lists.seed(ListKind::FAMILY, familyId, 1, family.versions);
    lists.grant(ada->accountId, ListKind::FAMILY, familyId);
    ada->keep(ListKind::FAMILY, familyId, family.versions);
    directory->setDevices(ada->accountId,
                          {{keyText(1), "active", true, "2026-12-18T09:00:00Z", "2026-01-01T00:00:00Z"},
                           {keyText(2), "active", true, std::nullopt, "2026-02-01T00:00:00Z"}},
                          5);
  }

  void showPages() {
    sharedviewmodel::CloudSyncUiState synced;
    synced.title = "Chats are synced";
    synced.isCurrent = true;
    syncState.set(synced);
    sync = std::make_unique<CloudSyncViewModel>(syncState.asStateStream());
    devicesModel = std::make_unique<TrustedDevicesViewModel>(TrustedDevicesStreams{
        .uiState = devices->uiState(),
        .pinStatus = devices->pinStatus(),
        .changes = devices->changes(),
        .isAuthenticatingForPin = authenticating.asStateStream(),
        .dismissError = [shared = devices] { shared->dismissError(); }});
    ASSERT_TRUE(view->loadText(kPages, {{"syncModel", QVariant::fromValue<QObject*>(sync.get())},
                                        {"devicesModel", QVariant::fromValue<QObject*>(devicesModel.get())}}))
        << view->errors().toStdString();
    ASSERT_TRUE(activate(view->window()));
  }
  // The page of the flow's step, as the settings sheet would push it.
  void followFlow() {
    const SettingsFlowStep step = flow->currentState().currentStep;
    const char* page = step == SettingsFlowStep::DEVICES           ? "devices"
                       : step == SettingsFlowStep::ACCESS_ACTIVITY ? "activity"
                                                                   : "family";
    view->root()->setProperty("page", QString::fromLatin1(page));
  }
  void back() {
    flow->onCloudSyncSelected();
    followFlow();
  }
  QQuickItem* shown(const char* name) const { return platform::uitest::shownItem(view->root(), QString::fromLatin1(name)); }
  QString devicesSummary() const {
    QQuickItem* row = shown("securityDevicesRow");
    QQuickItem* subtitle = row ? findItem(row, "settingsRowSubtitle") : nullptr;
    return subtitle ? subtitle->property("text").toString() : QString();
  }
  // Presses the row named `name` once it shows.
  void pressRow(const char* name) {
    ASSERT_TRUE(waitUntil([&] { return shown(name) && shown(name)->isEnabled(); }, 20s)) << name;
    click(findItem(shown(name), "settingsRowButton"));
  }
  // Presses button `index` of the alert named `name` once it is open.
  void answerAlert(const char* name, int index) {
    QObject* alert = view->root()->findChild<QObject*>(QString::fromLatin1(name));
    ASSERT_NE(alert, nullptr) << name;
    QQuickItem* button = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
          if (!alert->property("opened").toBool()) return false;
          button = findItem(alert->property("contentItem").value<QQuickItem*>(), QString("errorAlertButton%1").arg(index));
          return button != nullptr;
        },
        20s))
        << name;
    QMetaObject::invokeMethod(button, "action");
  }
  std::vector<std::string> toastsSoFar() {
    std::lock_guard lock(mutex);
    return toasts;
  }

  std::filesystem::path root;
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::unique_ptr<localservices::LocalServices> services;
  std::unique_ptr<localservices::DevicesStandIn> directory;
  std::unique_ptr<StandInFamilyDevice> ada;
  std::shared_ptr<sharedviewmodel::testing_support::FakeAuthRepo> auth =
      std::make_shared<sharedviewmodel::testing_support::FakeAuthRepo>();
  std::shared_ptr<account::AccountAccessRepo> access = std::make_shared<account::AccountAccessRepo>();
  std::shared_ptr<SettingsFlowCoordinator> flow = std::make_shared<SettingsFlowCoordinator>();
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<family::DevicesRepo> devicesRepo;
  std::shared_ptr<TrustedDevicesSharedViewModel> devices;
  platform::MutableStateStream<sharedviewmodel::CloudSyncUiState> syncState{sharedviewmodel::CloudSyncUiState{}};
  platform::MutableStateStream<bool> authenticating{false};
  std::unique_ptr<CloudSyncViewModel> sync;
  std::unique_ptr<TrustedDevicesViewModel> devicesModel;
  std::mutex mutex;
  std::vector<std::string> toasts;
  std::unique_ptr<QmlView> view = std::make_unique<QmlView>();
};

TEST_F(SecurityPagesEndToEndThreads, SigningOutTheOtherDeviceLeavesThisOneAndTheActivityListsTheAccountsChanges) {
  showPages();
  if (HasFatalFailure()) return;

  // The family page refreshes on appearing: both devices of the account list count.
  ASSERT_TRUE(waitUntil([&] { return devicesSummary() == "2 trusted devices"; }, 20s))
      << devicesSummary().toStdString() << " " << platform::toText(devices->uiState().value());

  // Devices: both rows, this device first, and the sign-out card.
  pressRow("securityDevicesRow");
  ASSERT_EQ(flow->currentState().currentStep, SettingsFlowStep::DEVICES);
  followFlow();
  ASSERT_TRUE(waitUntil([&] { return shown("devicesView") && shownStartingWith(shown("devicesView"), "deviceRow_").size() == 2; }));
  const auto rows = shownStartingWith(shown("devicesView"), "deviceRow_");
  EXPECT_EQ(rows.front()->objectName(), "deviceRow_" + QString::fromStdString(keyText(1)));
  EXPECT_TRUE(showsText(rows.front(), "This device"));

  // "Sign out other devices", confirmed: the removal is committed, one toast, one row left.
  pressRow("devicesSignOutOthers");
  answerAlert("devicesSignOutAlert", 0);
  ASSERT_TRUE(waitUntil([&] { return shownStartingWith(shown("devicesView"), "deviceRow_").size() == 1; }, 30s))
      << platform::toText(devices->uiState().value());
  EXPECT_EQ(shownStartingWith(shown("devicesView"), "deviceRow_").front()->objectName(),
            "deviceRow_" + QString::fromStdString(keyText(1)));
  EXPECT_EQ(shown("devicesSignOutCard"), nullptr);
  EXPECT_EQ(toastsSoFar(), (std::vector<std::string>{"Signed out 1 other device"}));
  EXPECT_EQ(directory->devices(ada->accountId)[1].state, "revoked");

  // Back on the family page (which refreshes again): only this device.
  back();
  ASSERT_TRUE(waitUntil([&] { return devicesSummary() == "Only this device"; }, 20s)) << devicesSummary().toStdString();

  // Activity lists the account's changes as recorded: each its text, with its time label as the
  // subtitle while it has one. (A version this device signed and committed itself records no
  // notice, so the removal is not among them.)
  ASSERT_TRUE(waitUntil([&] { return !devices->changes().value().all().empty(); }, 20s));
  pressRow("securityActivityRow");
  ASSERT_EQ(flow->currentState().currentStep, SettingsFlowStep::ACCESS_ACTIVITY);
  followFlow();
  const auto all = devices->changes().value().all();
  ASSERT_TRUE(waitUntil([&] { return shownStartingWith(shown("accessActivityView"), "accessEntry_").size() == all.size(); }));
  const auto entries = shownStartingWith(shown("accessActivityView"), "accessEntry_");
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(entries[i]->objectName().toStdString(), "accessEntry_" + all[i].id) << i;
    EXPECT_EQ(findItem(entries[i], "settingsRowTitle")->property("text").toString().toStdString(), all[i].text) << i;
    QQuickItem* subtitle = findItem(entries[i], "settingsRowSubtitle");
    const std::string label = all[i].timeLabel();
    EXPECT_EQ(subtitle && subtitle->isVisible() ? subtitle->property("text").toString().toStdString() : std::string(), label)
        << i;
  }
  EXPECT_EQ(all.front().text, "You started the family");
  EXPECT_EQ(toastsSoFar().size(), 1u);
}

}  // namespace
}  // namespace vorla::app::security_pages_end_to_end_ui_test
