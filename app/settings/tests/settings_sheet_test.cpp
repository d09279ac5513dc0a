// The settings sheet: the step table, each step's page in the flow view over a process container
// of the test's own, the view models a visit makes and releases, PIN setup's two navigations, the
// main page over scripted states, the legal page, the sign-out and delete-account pages over
// scripted shared states, and the software notices read from files and from this build's file.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "app/designkit/keyboard_focus_mark.hpp"
#include "app/designkit/tests/focus_ring_check.hpp"
#include "app/links/quick/link_opening.hpp"
#include "app/settings/delete_account_view_model.hpp"
#include "app/settings/settings_flow_screens.hpp"
#include "app/settings/settings_main_view_model.hpp"
#include "app/settings/sign_out_view_model.hpp"
#include "app/settings/third_party_notices_loader.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/bundle/bundle_resources.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/recording_url_opener.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/qt/url_opener.hpp"
#include "platform/workspace/workspace.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/tests/recording_error_reporting.hpp"
#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_main_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/sign_out_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/settings_view_model_fakes.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::app::settings_sheet_test {
namespace {

using flowcoordinator::SettingsFlowCoordinator;
using flowcoordinator::SettingsFlowState;
using flowcoordinator::SettingsFlowStep;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::shownItem;
using platform::uitest::waitUntil;
using sharedviewmodel::DeleteAccountUiState;
using sharedviewmodel::SignOutUiState;
using sharedviewmodel::testing_support::FakeAuthRepo;
namespace sa = sharedviewmodel::settings_account;
namespace sm = sharedviewmodel::settings_main;

// Builds the QML of one scene by joining three pieces. The raw string stops right after
// "Environment.", so scheme must be a bare enum name: "Light" gives "Environment.colorScheme:
// Environment.Light". The body lands directly inside the root Item, so it may declare properties
// of the root ("required property var model") as well as children, and may refer to it by the id
// root.
QByteArray page(const char* scheme, const QByteArray& body) {
  return QByteArray(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Settings
Item {
  id: root
  width: 560; height: 900
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.)") + scheme + "\n" + body + "\n}\n";
}

// The shared objects the sheet's pages read, in a process container of the test's own.
class SettingsSheet : public ::testing::Test {
 protected:
  // GoogleTest builds the fixture's members before it calls SetUp, so the shared view models
  // already exist when the account signs in here; they meet the sign-in as a change of the repo,
  // not as its first state. The old global container is dropped before the new one starts, so
  // nothing registered by an earlier test in the process can answer for this one.
  void SetUp() override {
    // The text scale belongs to the process, not to a window. Two tests set it to 1.6 and measure
    // divider positions, so it is put back to 1.0 both before and after each test.
    MacTextSize::shared().setScale(1.0);
    auth->signIn("acc", "ada@example.test");
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    // Each factory hands out the fixture's own pointer instead of making an object, so the QML
    // pages and the test body act on the same instances. The lambdas capture this, which is why
    // the container must be gone before the fixture is.
    module->single<sharedviewmodel::CloudSyncSharedViewModel>([this](platform::Container&) { return cloudSync; });
    module->single<sharedviewmodel::SettingsMainSharedViewModel>([this](platform::Container&) { return settingsMain; });
    module->single<sharedviewmodel::SignOutSharedViewModel>([this](platform::Container&) { return signOut; });
    module->single<SettingsFlowCoordinator>([this](platform::Container&) { return flow; });
    platform::Container::startGlobal({module});
    // From here a link opened by a page is recorded by the opener instead of reaching the desktop,
    // and the flow screens ask the fake workspace about handlers. Both settings are process-wide,
    // so TearDown has to undo them.
    installLinkOpening(opener);
    SettingsFlowScreens::setWorkspaceForTesting(workspace);
  }
  // Takes things down from the outside in: first the process-wide hooks, then the container, then
  // the fixture's references to the view models, and last the scope they were given. Reversing
  // this would leave the container or a page able to reach objects that are already being let go.
  void TearDown() override {
    SettingsFlowScreens::setWorkspaceForTesting(nullptr);
    installLinkOpening(std::make_shared<platform::DesktopUrlOpener>());
    platform::Container::resetGlobalForTesting();
    signOut.reset();
    settingsMain.reset();
    cloudSync.reset();
    // The job is cancelled and joined while the members are still alive. The view models were
    // given this scope and the address of toasts, so work still running in the scope must end
    // before the fixture's members are destroyed.
    scope.job()->cancelAndJoin();
    MacTextSize::shared().setScale(1.0);
  }

  // Returns the scene's root item, or null. A load error is recorded without ending the test,
  // since this function returns a value and cannot use ASSERT, so each caller has to check the
  // result before using it. A root that is not an item, such as an ApplicationWindow, also comes
  // back as null.
  QQuickItem* load(QmlView& view, const QByteArray& qml, const QVariantMap& properties = {}) {
    // The properties go in with the load itself because a QML "required property" must have its
    // value when the object is created; setting it on the finished root would be too late.
    if (!view.loadText(qml, properties)) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    return qobject_cast<QQuickItem*>(view.root());
  }
  // Shows one step in the real flow view, with the step written into the QML as a string literal,
  // so it must not contain a double quote. The step is fixed by the test here and is not bound to
  // the coordinator.
  QQuickItem* flowView(QmlView& view, const char* step) {
    return load(view, page("Light", QByteArray("SettingsFlowView { anchors.fill: parent; step: \"") + step + "\" }"));
  }

  // Member order matters from here on. Members are initialised from top to bottom, and the view
  // models below copy scope, auth and flow in their initialisers, so those have to be declared
  // above them.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor);
  std::shared_ptr<platform::uitest::RecordingUrlOpener> opener = std::make_shared<platform::uitest::RecordingUrlOpener>();
  std::shared_ptr<platform::FakeWorkspace> workspace = std::make_shared<platform::FakeWorkspace>();
  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  // One coordinator is shared by both settings view models, the container and the test body. That
  // is what lets a test click a row in the page and then read the step it led to from flow.
  std::shared_ptr<SettingsFlowCoordinator> flow = std::make_shared<SettingsFlowCoordinator>();
  std::shared_ptr<sharedviewmodel::CloudSyncSharedViewModel> cloudSync =
      std::make_shared<sharedviewmodel::CloudSyncSharedViewModel>(sharedviewmodel::CloudSyncSharedViewModel::Collaborators{
          .accessController = std::make_shared<account::AccountAccessRepo>(),
          .authRepo = auth,
          .loginFlowCoordinator = std::make_shared<flowcoordinator::LoginFlowCoordinator>(),
          .resumeSetup = [](auto) {},
          .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
          .scope = scope,
          .network = std::make_shared<inference::NetworkStatusRepo>(false, false)});
  // Declared above settingsMain and signOut because both take its address. Members are destroyed
  // in reverse order, so it also outlives the fixture's references to them.
  model::ToastManager toasts;
  std::shared_ptr<sharedviewmodel::SettingsMainSharedViewModel> settingsMain =
      std::make_shared<sharedviewmodel::SettingsMainSharedViewModel>(sharedviewmodel::SettingsMainSharedViewModel::Collaborators{
          .errorReporting = std::make_shared<lumar::testing::RecordingErrorReporting>(),
          .settingsRepo = std::make_shared<sharedviewmodel::testing_support::FakeSettingsRepo>(),
          .authRepo = auth,
          .settingsCoordinator = flow,
          .analyticsService = std::make_shared<lumar::NoOpAnalyticsService>(),
          .scope = scope,
          .toasts = &toasts});
  // The fake behind the sign-out view model. A test can assign onSignOut to make the sign-out
  // fail, and calls keeps the names of the operations asked for, so a test can tell one request
  // from two.
  std::shared_ptr<sharedviewmodel::testing_support::FakeSignOutLifecycle> lifecycle =
      std::make_shared<sharedviewmodel::testing_support::FakeSignOutLifecycle>();
  std::shared_ptr<sharedviewmodel::SignOutSharedViewModel> signOut = std::make_shared<sharedviewmodel::SignOutSharedViewModel>(
      lifecycle, flow, std::make_shared<lumar::NoOpAnalyticsService>(), scope, &toasts);
};

// Checks the mapping function alone, without a container or a window. The last rows fix what
// happens outside the known steps: DISMISS, an empty name and the lower-case "settings_main" give
// an empty page name, so the match is case-sensitive and an unknown step shows nothing instead of
// falling back to the main page.
TEST(SettingsStepTable, EachStepNamesItsPageAndDismissNone) {
  const std::vector<std::pair<const char*, const char*>> table = {
      {"SETTINGS_MAIN", "main"},
      {"EDIT_EMAIL", "editEmail"},
      {"EDIT_PREFERRED_NAME", "preferredName"},
      {"CONFIRM_EMAIL_CHANGE", "confirmEmailChange"},
      {"VERIFY_EMAIL_CHANGE", "verifyEmailChange"},
      {"CLOUD_SYNC", "cloudSync"},
      {"DEVICES", "devices"},
      {"ACCESS_ACTIVITY", "accessActivity"},
      {"INVITE", "invite"},
      {"RUNNER", "runner"},
      {"PIN_SETUP", "pinSetup"},
      {"FAMILY_ACCESS_REQUEST", "familyAccessRequest"},
      {"REMOVE_FAMILY_MEMBER", "removeFamilyMember"},
      {"LEAVE_FAMILY", "leaveFamily"},
      {"LEGAL", "legal"},
      {"THIRD_PARTY_SOFTWARE", "thirdPartySoftware"},
      {"SIGN_OUT", "signOut"},
      {"DELETE_ACCOUNT", "deleteAccount"},
      {"DISMISS", ""},
      {"", ""},
      {"settings_main", ""},
  };
  for (const auto& [step, expected] : table) {
    EXPECT_EQ(settingsFlowPageFor(QString::fromLatin1(step)), QString::fromLatin1(expected)) << step;
  }
}

TEST(SettingsCloudSyncBadge, TheSuffixFollowsAttentionThenSyncingThenCurrent) {
  struct Row {
    bool attention, syncing, current, runner;
    const char* badge;
  };
  // The first three rows switch off one flag at a time from the top, which proves the order of
  // precedence: with attention, syncing and current all set the alert wins, without attention
  // syncing wins, and then current. The fourth row shows that runner settings alone give the same
  // check badge as a current sync.
  for (const Row& row : std::vector<Row>{{true, true, true, false, "ic_cloud_alert"},
                                         {false, true, true, false, "ic_cloud_sync"},
                                         {false, false, true, false, "ic_cloud_check"},
                                         {false, false, false, true, "ic_cloud_check"},
                                         {false, false, false, false, "ic_cloud"}}) {
    sharedviewmodel::CloudSyncUiState state;
    state.requiresAttention = row.attention;
    state.isSyncing = row.syncing;
    state.isCurrent = row.current;
    state.showsRunnerSettings = row.runner;
    EXPECT_EQ(settingsCloudSyncBadge(state), QString::fromLatin1(row.badge));
  }
}

TEST_F(SettingsSheet, EachStepShowsItsPageAndDismissShowsNothing) {
  // The page (or, where its view model comes from shared objects this container does not hold,
  // its holder) each step shows. This process holds no family screens, so their steps show an
  // empty frame.
  const std::vector<std::pair<const char*, const char*>> table = {
      {"SETTINGS_MAIN", "settingsMainView"},
      {"EDIT_EMAIL", "editEmailHolder"},
      {"EDIT_PREFERRED_NAME", "preferredNameHolder"},
      {"CONFIRM_EMAIL_CHANGE", "emailChangeConfirmationHolder"},
      {"VERIFY_EMAIL_CHANGE", "emailChangeVerificationHolder"},
      {"CLOUD_SYNC", "settingsFamilyPage"},
      {"DEVICES", "devicesView"},
      {"ACCESS_ACTIVITY", "accessActivityView"},
      {"INVITE", "settingsFamilyPage"},
      {"RUNNER", "settingsFamilyPage"},
      {"PIN_SETUP", "pinSetupView"},
      {"FAMILY_ACCESS_REQUEST", "settingsFamilyPage"},
      {"REMOVE_FAMILY_MEMBER", "settingsFamilyPage"},
      {"LEAVE_FAMILY", "settingsFamilyPage"},
      {"LEGAL", "legalView"},
      {"THIRD_PARTY_SOFTWARE", "thirdPartySoftwareView"},
      {"SIGN_OUT", "signOutView"},
      {"DELETE_ACCOUNT", "deleteAccountHolder"},
  };
  // A new view is made for each step, so findItem cannot succeed on a page left over from the step
  // before. The shown property proves the flow view has a page, and the object name proves it is
  // the expected one.
  for (const auto& [step, name] : table) {
    QmlView view;
    auto* root = flowView(view, step);
    ASSERT_NE(root, nullptr) << step;
    auto* shown = findItem(root, "settingsFlowView")->property("shown").value<QQuickItem*>();
    ASSERT_NE(shown, nullptr) << step;
    EXPECT_NE(findItem(root, name), nullptr) << step;
  }
  QmlView view;
  auto* root = flowView(view, "DISMISS");
  ASSERT_NE(root, nullptr);
  // For DISMISS the flow view itself still exists and only its shown page is null, so the lookup
  // of "settingsFlowView" must succeed here too.
  EXPECT_EQ(findItem(root, "settingsFlowView")->property("shown").value<QQuickItem*>(), nullptr);
  // Walking through the steps in the view has not moved the coordinator. The view follows its step
  // property and does not write back to the flow just by showing a page.
  EXPECT_EQ(flow->state().value().currentStep, SettingsFlowStep::SETTINGS_MAIN);
}

TEST_F(SettingsSheet, EachSignOutVisitMakesItsOwnViewModelAndReleasesItAndAllShowOneState) {
  // Makes the sign-out fail, so the shared view model ends with an error message. That gives both
  // pages opened below a state that can be compared and that stays in place.
  lifecycle->onSignOut = [] { throw std::runtime_error("offline"); };
  flow->onSignOutSelected();
  // A QPointer turns null when its object is destroyed. It can therefore be checked after the view
  // has gone, where a plain pointer would dangle and prove nothing.
  QPointer<QObject> first;
  {
    QmlView view;
    auto* root = flowView(view, "SIGN_OUT");
    ASSERT_NE(root, nullptr);
    first = findItem(root, "signOutHolder")->property("model").value<QObject*>();
    ASSERT_NE(first, nullptr);
  }
  // Back: the visit's view model went with its page.
  EXPECT_EQ(first, nullptr);
  // Two views are alive at once, as two visits side by side. Their view models must be different
  // objects, yet both read the one SignOutSharedViewModel in the container.
  QmlView again;
  QmlView beside;
  ASSERT_NE(flowView(again, "SIGN_OUT"), nullptr);
  ASSERT_NE(flowView(beside, "SIGN_OUT"), nullptr);
  auto* second = qobject_cast<SignOutViewModel*>(findItem(again.root(), "signOutHolder")->property("model").value<QObject*>());
  auto* third = qobject_cast<SignOutViewModel*>(findItem(beside.root(), "signOutHolder")->property("model").value<QObject*>());
  ASSERT_NE(second, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_NE(second, third);
  ASSERT_TRUE(platform::uitest::activate(again.window()));
  // Only the first of the two pages is acted on. The action is invoked directly on the button, so
  // the result does not depend on where the button lies in the window.
  QMetaObject::invokeMethod(findItem(again.root(), "signOutConfirmButton"), "action");
  ASSERT_TRUE(waitUntil([&] { return second->uiState().errorMessage.has_value(); }, std::chrono::seconds(10)));
  // The second page was never touched, so it can reach an equal state only through the shared view
  // model. The single entry in calls then shows that two page view models did not cause two
  // sign-outs.
  ASSERT_TRUE(waitUntil([&] { return third->uiState() == second->uiState(); }));
  EXPECT_EQ(lifecycle->calls.calls(), std::vector<std::string>{"signOutCurrentDevice"});
  auto* alert = again.root()->findChild<QObject*>("signOutErrorAlert");
  ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
  EXPECT_EQ(findItem(again.window(), "errorAlertTitle")->property("text").toString(), QStringLiteral("Couldn’t sign out"));
}

TEST_F(SettingsSheet, PinSetupOpenedStraightClosesTheFlowAndPushedShowsTheBackControl) {
  // Restores a history whose only entry is PIN_SETUP, as when the flow is opened straight at that
  // step. With nothing beneath it, isPinSetupRoot() is true, the control reads "Close", and its
  // back signal ends the flow at DISMISS instead of showing an earlier page.
  flow->setCurrentState(SettingsFlowState{.currentStep = SettingsFlowStep::PIN_SETUP,
                                          .navigation = lumar::FlowHistory<SettingsFlowStep>::restore({SettingsFlowStep::PIN_SETUP})});
  ASSERT_TRUE(flow->isPinSetupRoot());
  {
    QmlView view;
    auto* root = flowView(view, "PIN_SETUP");
    ASSERT_NE(root, nullptr);
    auto* control = findItem(root, "heroBackButton");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->property("title").toString(), QStringLiteral("Close"));
    QMetaObject::invokeMethod(control, "back");
    EXPECT_EQ(flow->state().value().currentStep, SettingsFlowStep::DISMISS);
  }
  // The same step is now reached through cloud sync, so the history has a page beneath PIN setup.
  // The current step is identical to the first case; only the history differs, and that is what
  // turns the control into a chevron.
  flow->reset();
  flow->onCloudSyncSelected();
  flow->onPinSetupSelected();
  ASSERT_EQ(flow->state().value().currentStep, SettingsFlowStep::PIN_SETUP);
  ASSERT_FALSE(flow->isPinSetupRoot());
  QmlView view;
  auto* root = flowView(view, "PIN_SETUP");
  ASSERT_NE(root, nullptr);
  auto* control = findItem(root, "heroBackButton");
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->property("iconName").toString(), QStringLiteral("ic_chevron_left"));
  EXPECT_NE(control->property("title").toString(), QStringLiteral("Close"));
}

// ---- The main page over scripted states ----

class SettingsMainPage : public SettingsSheet {
 protected:
  // Shows the main page over a view model the test built from its scripted stream. The page holds
  // a plain pointer to the model, so tests declare the model before the QmlView; locals are
  // destroyed in reverse order, and the view goes first.
  QQuickItem* show(QmlView& view, SettingsMainViewModel& model, const char* scheme = "Light") {
    return load(view, page(scheme, "required property var model\nSettingsMainView { anchors.fill: parent; viewModel: root.model }"),
                {{"model", QVariant::fromValue<QObject*>(&model)}});
  }
  // True only for an item that is on show. findItem also returns hidden items, so it would not do
  // for the checks that a row is absent.
  static bool shows(QQuickItem* root, const char* name) { return shownItem(root, name) != nullptr; }
  // The shown text of a row's line (a card lays its texts out twice, one copy hidden).
  static QString lineOf(QQuickItem* root, const char* row, const char* line = "settingsCard_title") {
    // Goes through all items of that name in the row and takes the first visible one, because the
    // hidden copy has the same object name. When none is visible the result is an empty string, so
    // a comparison with the expected text fails or a waitUntil keeps waiting. The row itself must
    // exist.
    for (auto* text : findItem(root, row)->findChildren<QQuickItem*>(QString::fromLatin1(line))) {
      if (text->isVisible()) return text->property("text").toString();
    }
    return {};
  }
  static QString titleOf(QQuickItem* root, const char* row) { return lineOf(root, row); }
  // Climbs the chain of visual parents. An item counts as inside itself, since the first
  // comparison is with the item before any step up.
  static bool inside(QQuickItem* item, QQuickItem* ancestor) {
    for (auto* up = item; up != nullptr; up = up->parentItem()) {
      if (up == ancestor) return true;
    }
    return false;
  }
  // The script of the page: setting a new value is how a test plays the shared core changing. A
  // value set before the model is made is its first state; one set while the page is open arrives
  // as a change and is awaited with waitUntil.
  platform::MutableStateStream<SettingsMainViewModel::UiState> states{sm::Content{}};
};

TEST_F(SettingsMainPage, TheAccountCardShowsTheRowsOfEachAccountState) {
  struct Row {
    const char* name;
    sharedviewmodel::SettingsAccountState account;
    std::vector<const char*> visible;
    std::vector<const char*> hidden;
  };
  const std::vector<Row> table = {
      {"loading", sa::Loading{}, {"settingsAccountLoadingRow"}, {"settingsEmailRow", "settingsAccountErrorRow"}},
      {"signed in", sa::SignedIn{"ada@example.test", std::nullopt},
       {"settingsEmailRow", "settingsPreferredNameRow", "settingsCloudSyncRow", "settingsSignOutRow", "settingsDeleteAccountRow"},
       {"settingsAccountLoadingRow", "settingsAccountErrorRow", "settingsFinishDeletionRow"}},
      {"error", sa::Error{"The server is down."}, {"settingsAccountErrorRow"}, {"settingsEmailRow", "settingsFinishDeletionRow"}},
      {"pending deletion", sa::PendingDeletion{}, {"settingsFinishDeletionRow"}, {"settingsEmailRow", "settingsAccountErrorRow"}},
      {"signed out", sa::SignedOut{}, {"settingsAccountSection"},
       {"settingsAccountLoadingRow", "settingsEmailRow", "settingsAccountErrorRow", "settingsFinishDeletionRow"}},
  };
  // The model and the view are made anew for each account state, so a row can be visible only
  // because of this state and not because it lingered from the last one. In the signed-out case
  // the section stays while the account rows listed are hidden.
  for (const Row& row : table) {
    states.set(sm::Content{.versionString = "1.2 (34)", .accountState = row.account});
    SettingsMainViewModel model(states.asStateStream(), settingsMain, flow);
    QmlView view;
    auto* root = show(view, model);
    ASSERT_NE(root, nullptr) << row.name;
    for (const char* name : row.visible) EXPECT_TRUE(shows(root, name)) << row.name << ": " << name;
    for (const char* name : row.hidden) EXPECT_FALSE(shows(root, name)) << row.name << ": " << name;
  }
  // The texts of the rows that carry state.
  states.set(sm::Content{.accountState = sa::SignedIn{"ada@example.test", std::nullopt}});
  // From here one page stays open and the states change beneath it, which checks that the rows are
  // bound to the model and do not merely show what was there when the page was made.
  SettingsMainViewModel model(states.asStateStream(), settingsMain, flow);
  QmlView view;
  auto* root = show(view, model);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(titleOf(root, "settingsEmailRow"), QStringLiteral("ada@example.test"));
  // With no preferred name (nullopt) the row shows an invitation to add one. The next state
  // carries "Ada", and the same row must then show that name.
  EXPECT_EQ(titleOf(root, "settingsPreferredNameRow"), QStringLiteral("Add a preferred name"));
  states.set(sm::Content{.accountState = sa::SignedIn{"ada@example.test", "Ada"}});
  ASSERT_TRUE(waitUntil([&] { return titleOf(root, "settingsPreferredNameRow") == QStringLiteral("Ada"); }));
  states.set(sm::Content{.accountState = sa::Error{"The server is down."}});
  ASSERT_TRUE(waitUntil([&] { return shows(root, "settingsAccountErrorRow"); }));
  auto* error = findItem(root, "settingsAccountErrorRow");
  // The server's message goes in the subtitle and "Retry" in the trailing text, which are two
  // different items of the card, so lineOf is told which one to read.
  EXPECT_EQ(lineOf(root, "settingsAccountErrorRow", "settingsCard_subtitle"), QStringLiteral("The server is down."));
  EXPECT_EQ(lineOf(root, "settingsAccountErrorRow", "settingsCardTrailingText"), QStringLiteral("Retry"));
  (void)error;
}

TEST_F(SettingsMainPage, NotificationsVersionAndDividersFollowTheStateAndTheTextScale) {
  // An empty version string and a notification setting left at its default are the inputs that
  // hide the version line and the notifications section. The second state below supplies both and
  // they must appear on the same open page.
  states.set(sm::Content{.versionString = "", .accountState = sa::SignedIn{"ada@example.test", std::nullopt}});
  SettingsMainViewModel model(states.asStateStream(), settingsMain, flow);
  // The scale is changed before the page is loaded, so the positions measured below are those of a
  // page laid out at 1.6 from the start.
  MacTextSize::shared().setScale(1.6);
  QmlView view;
  auto* root = show(view, model);
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(shows(root, "settingsNotificationsSection"));
  EXPECT_FALSE(shows(root, "settingsVersionLine"));
  std::vector<double> account;
  std::vector<double> help;
  // Sorts the visible dividers by whether they lie in the account card. Hidden ones are skipped
  // because they belong to rows this state does not show, and would add entries to the vectors
  // compared below.
  for (auto* divider : root->findChildren<QQuickItem*>("settingsDivider")) {
    if (!divider->isVisible()) continue;
    (inside(divider, findItem(root, "settingsAccountCard")) ? account : help).push_back(divider->x());
  }
  // Five signed-in rows leave four dividers. Only the 36 grows with the scale: 36 × 1.6 = 57.6,
  // plus 26 gives 83.6. The vectors are compared exactly, so the expected value is written as this
  // expression instead of a rounded decimal.
  EXPECT_EQ(account, std::vector<double>(4, 36 * 1.6 + 26));
  // The two dividers outside the account card start at 14, so at the same text scale they do not
  // share the account card's larger indent.
  EXPECT_EQ(help, std::vector<double>(2, 14));

  states.set(sm::Content{.versionString = "1.2 (34)",
                         .accountState = sa::SignedIn{"ada@example.test", std::nullopt},
                         .notifications = model::NotificationSetting::NOT_SET});
  ASSERT_TRUE(waitUntil([&] { return shows(root, "settingsNotificationsSection"); }));
  EXPECT_EQ(lineOf(root, "settingsPushNotificationsRow", "settingsCardTrailingText"), QStringLiteral("Not set"));
  EXPECT_TRUE(shows(root, "settingsVersionLine"));
  EXPECT_EQ(findItem(root, "settingsVersionLine")->property("text").toString(), QStringLiteral("1.2 (34)"));
}

TEST_F(SettingsMainPage, ContactSupportWithoutAMailAppShowsTheAlertAndCopyLeavesExactlyTheAddress) {
  states.set(sm::Content{.accountState = sa::SignedIn{"ada@example.test", std::nullopt}});
  SettingsMainViewModel model(states.asStateStream(), settingsMain, flow);
  QmlView view;
  auto* root = show(view, model);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  // Puts other text on the clipboard first. Without it, an address left there earlier could make
  // the copy check below pass although the button had copied nothing.
  QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
  // No "mailto" handler: the link is not handed over at all.
  platform::uitest::click(findItem(findItem(root, "settingsContactSupportRow"), "settingsCardButton"));
  EXPECT_TRUE(opener->opened.empty());
  auto* alert = root->findChild<QObject*>("noMailAppAlert");
  ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
  // The expected address is read from the shared view model, not written out again, so the message
  // and the clipboard are both compared with the one source the page uses.
  const QString address = QString::fromStdString(settingsMain->supportEmailAddress());
  // The alert is a popup and is drawn in the window's overlay, not beneath the page's root item.
  // The search for its texts and buttons therefore starts at the window's content item.
  QQuickItem* shownAlert = view.window()->contentItem();
  ASSERT_NE(shownItem(shownAlert, "errorAlertTitle"), nullptr);
  EXPECT_EQ(shownItem(shownAlert, "errorAlertTitle")->property("text").toString(), QStringLiteral("No email app is set up"));
  EXPECT_EQ(shownItem(shownAlert, "errorAlertMessage")->property("text").toString(), "Write to " + address + ".");
  QMetaObject::invokeMethod(shownItem(shownAlert, "errorAlertButton0"), "action");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
  // The alert may still be fading out after its action has run, so its disappearance is awaited.
  // The page's own showNoMailApp flag must be false as well; otherwise a later attempt would have
  // no change from false to true to open the alert with.
  EXPECT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); }));
  EXPECT_FALSE(findItem(root, "settingsMainView")->property("showNoMailApp").toBool());

  // With a handler the link goes to the open-URL action; a refusal still shows the alert.
  workspace->handlers["mailto"] = {"org.example.Mail.desktop", "Mail"};
  // The opener still records the link but reports that it was refused. A count of exactly one in
  // opened also confirms that the first click, made without a handler, never got as far as the
  // opener.
  opener->accepts = false;
  platform::uitest::click(findItem(findItem(root, "settingsContactSupportRow"), "settingsCardButton"));
  ASSERT_EQ(opener->opened.size(), 1u);
  EXPECT_EQ(QString::fromStdString(opener->opened.front()), model.supportEmailUri());
  EXPECT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
}

// The page is loaded by itself, not inside the flow view, so it stays on screen while the
// coordinator moves. This lets one page be clicked several times, with flow->reset() taking the
// coordinator back to the start between clicks so that each wait is met by its own click.
TEST_F(SettingsMainPage, RowsCallTheSharedCoreAndFeedbackOpensOverThePage) {
  states.set(sm::Content{.accountState = sa::SignedIn{"ada@example.test", std::nullopt}});
  SettingsMainViewModel model(states.asStateStream(), settingsMain, flow);
  QmlView view;
  auto* root = show(view, model);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  platform::uitest::click(findItem(findItem(root, "settingsLegalRow"), "settingsCardButton"));
  ASSERT_TRUE(waitUntil([&] { return flow->state().value().currentStep == SettingsFlowStep::LEGAL; }));
  flow->reset();
  platform::uitest::click(findItem(findItem(root, "settingsSignOutRow"), "settingsCardButton"));
  ASSERT_TRUE(waitUntil([&] { return flow->state().value().currentStep == SettingsFlowStep::SIGN_OUT; }));
  flow->reset();
  QMetaObject::invokeMethod(findItem(root, "scaffoldHeader"), "close");
  EXPECT_EQ(flow->state().value().currentStep, SettingsFlowStep::DISMISS);
  // The feedback form opens over the page, outside the settings flow.
  flow->reset();
  platform::uitest::click(findItem(findItem(root, "settingsSendFeedbackRow"), "settingsCardButton"));
  auto* feedback = root->findChild<QObject*>("settingsFeedbackSheet");
  ASSERT_NE(feedback, nullptr);
  EXPECT_TRUE(waitUntil([&] { return feedback->property("opened").toBool(); }));
  // Feedback is held in a flag of the page and not in a step of the flow, so the coordinator must
  // still be at SETTINGS_MAIN while the form is open.
  EXPECT_TRUE(findItem(root, "settingsMainView")->property("showFeedback").toBool());
  EXPECT_EQ(flow->state().value().currentStep, SettingsFlowStep::SETTINGS_MAIN);
}

// The main page in its sheet as the window shows it (a modal popup over the window, with the
// window's focus mark), light and dark: Tab goes round every control of the page, and at each the
// ring shows whole, on all four sides, inside the sheet (a row group's rounded corners do not cut
// it), the form scrolled to it.
TEST_F(SettingsMainPage, EveryRingShowsWholeInsideTheSheet) {
  // Both colour schemes are run in full, each with its own model and window. SCOPED_TRACE adds the
  // scheme's name to a failure's message.
  for (const char* scheme : {"Light", "Dark"}) {
    SCOPED_TRACE(scheme);
    states.set(sm::Content{.versionString = "1.2 (34)", .accountState = sa::SignedIn{"ada@example.test", std::nullopt}});
    SettingsMainViewModel model(states.asStateStream(), settingsMain, flow);
    QmlView view;
    // Loaded straight through the view and not with load(), because the root here is an
    // ApplicationWindow, which is a window and not an item; load() would return null for it.
    ASSERT_TRUE(view.loadText(QByteArray(R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Settings
ApplicationWindow {
  id: root
  required property var model
  width: 900; height: 800
  Popup {
    objectName: "sheet"
    modal: true
    visible: true
    x: 170; y: 60; width: 560; height: 680
    padding: 0
    contentItem: Item {
      Environment.theme: AppTheme.theme
      Environment.colorScheme: Environment.)") + scheme + R"(
      SettingsMainView { anchors.fill: parent; viewModel: root.model }
    }
  }
  MacKeyboardFocusMark { }
}
)",
                              {{"model", QVariant::fromValue<QObject*>(&model)}}))
        << view.errors().toStdString();
    QQuickWindow* window = view.window();
    ASSERT_TRUE(platform::uitest::activate(window));
    QObject* sheetPopup = window->findChild<QObject*>(QStringLiteral("sheet"));
    ASSERT_NE(sheetPopup, nullptr);
    // A popup reports opened only once its enter transition is over. The sheet's rectangle is
    // taken after that, as one measured during the transition could differ from where the sheet
    // comes to rest.
    ASSERT_TRUE(waitUntil([&] { return sheetPopup->property("opened").toBool(); }));
    auto* content = sheetPopup->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    QQuickItem* sheetItem = content->parentItem();  // the popup's own item in the window's overlay
    ASSERT_NE(sheetItem, nullptr);
    const QRectF sheet = focus_ring_check::sceneRectOf(sheetItem);
    std::vector<QQuickItem*> tabs;
    // Goes round by Tab until the focus returns to the first control reached, or is nowhere. The
    // limit of 60 presses ends the loop if the focus never comes back to that first control.
    for (int press = 0; press < 60; ++press) {
      QTest::keyClick(window, Qt::Key_Tab);
      QQuickItem* now = window->activeFocusItem();
      if (now == nullptr || (!tabs.empty() && now == tabs.front())) break;
      tabs.push_back(now);
      // Controls that draw their own focus mark have no ring to measure. They are already in tabs
      // at this point, so they still count for the check of which rows the keyboard reaches.
      if (marksItsOwnFocus(now)) continue;
      std::string name;
      // Builds the path of object names from the top item down to the focused one by putting each
      // parent's name in front. A control without a name can then still be placed by its ancestors
      // in a failure message.
      for (QQuickItem* up = now; up != nullptr; up = up->parentItem()) name = up->objectName().toStdString() + (name.empty() ? "" : "/") + name;
      SCOPED_TRACE("at " + name);
      // The ring follows at the next frame (the form scrolled).
      waitUntil([] { return false; }, std::chrono::milliseconds(50));
      // Comparing with an empty list, not just testing for emptiness, makes GoogleTest print the
      // list when the ring is cut off or misplaced.
      EXPECT_EQ(focus_ring_check::faultsOfTheRing(window, sheet), std::vector<std::string>{});
    }
    // The rows the faults were seen on are among those reached.
    for (const char* row : {"settingsEmailRow", "settingsInferenceStatsToggle", "settingsResetOnboardingRow"}) {
      // Names the rows that must have been visited, so the test cannot pass by finding only a few
      // controls. The item that takes the focus may be a child of the named row, hence the
      // ancestor check.
      QQuickItem* holder = findItem(sheetItem, row);
      ASSERT_NE(holder, nullptr) << row;
      EXPECT_TRUE(std::any_of(tabs.begin(), tabs.end(), [&](QQuickItem* tab) { return holder == tab || holder->isAncestorOf(tab); }))
          << "Tab never reaches " << row;
    }
  }
}

// ---- Legal ----

TEST_F(SettingsSheet, TheLegalPageOpensTheDocumentsShowsTheNoticesAndIndentsItsDividers) {
  MacTextSize::shared().setScale(1.6);
  QmlView view;
  auto* root = load(view, page("Light", "LegalView { anchors.fill: parent }"));
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  const auto dividers = root->findChildren<QQuickItem*>("settingsDivider");
  // The count includes hidden dividers, and the loop below then requires the same place of both.
  // At the scale of 1.6 that is 36 × 1.6 + 26 = 83.6, the indent the account card has on the main
  // page.
  ASSERT_EQ(dividers.size(), 2);
  for (auto* divider : dividers) EXPECT_DOUBLE_EQ(divider->x(), 83.6);
  platform::uitest::click(findItem(findItem(root, "legalPrivacyRow"), "settingsCardButton"));
  platform::uitest::click(findItem(findItem(root, "legalTermsRow"), "settingsCardButton"));
  // The comparison covers order as well as content: the privacy row was clicked first. It also
  // shows that each click opened its document exactly once.
  EXPECT_EQ(opener->opened, (std::vector<std::string>{flowcoordinator::OnboardingLegalConfig::PRIVACY_POLICY_URL,
                                                       flowcoordinator::OnboardingLegalConfig::TERMS_URL}));
  // The page was loaded on its own, so the coordinator is still at its first step. It is moved to
  // LEGAL before the click, so that the notices are opened from the step this page belongs to.
  flow->onLegalSelected();
  platform::uitest::click(findItem(findItem(root, "legalThirdPartyRow"), "settingsCardButton"));
  EXPECT_EQ(flow->state().value().currentStep, SettingsFlowStep::THIRD_PARTY_SOFTWARE);
}

// ---- Sign-out and delete account over scripted shared states ----

TEST_F(SettingsSheet, SignOutDisablesBothButtonsWhileSigningOut) {
  // The view model is driven from outside: this stream is the state it shows, and the callbacks
  // stand for what it may ask of the shared core. No real sign-out runs, so the busy state lasts
  // until the test changes it.
  platform::MutableStateStream<SignOutUiState> shared{SignOutUiState{}};
  int confirmed = 0;
  int cancelled = 0;
  SignOutViewModel model(SignOutCalls{.uiState = shared.asStateStream(),
                                      .confirmSignOut = [&] { ++confirmed; },
                                      .cancel = [&] { ++cancelled; },
                                      .dismissError = [] {}});
  QmlView view;
  auto* root = load(view, page("Light", "required property var model\nSignOutView { anchors.fill: parent; viewModel: root.model }"),
                    {{"model", QVariant::fromValue<QObject*>(&model)}});
  ASSERT_NE(root, nullptr);
  auto* confirm = findItem(root, "signOutConfirmButton");
  auto* cancel = findItem(root, "signOutCancelButton");
  EXPECT_FALSE(confirm->property("isDisabled").toBool());
  EXPECT_FALSE(cancel->property("isDisabled").toBool());
  shared.set(SignOutUiState{.isSigningOut = true});
  ASSERT_TRUE(waitUntil([&] { return model.isSigningOut(); }));
  EXPECT_TRUE(confirm->property("isDisabled").toBool());
  EXPECT_TRUE(confirm->property("isLoading").toBool());
  EXPECT_TRUE(cancel->property("isDisabled").toBool());
  QMetaObject::invokeMethod(cancel, "action");
  EXPECT_EQ(cancelled, 1);  // the button's own rule keeps a disabled one from firing
  EXPECT_EQ(confirmed, 0);
}

// A settings sheet as the window shows it: a modal popup over the window's overlay, named by the
// page it shows, holding the flow's view at the root's `step` (first `step`), or `content`;
// `height` the window's.
QByteArray sheetScene(const char* step, int height,
                      const QByteArray& content = "SettingsFlowView { step: root.step }") {
  // The popup is 40 shorter than the root, so a height of 900 gives a sheet of 860. It is not
  // visible at first; tests call open on it. NoAutoClose keeps Escape and presses outside from
  // closing it. Visually it lies in the overlay, but it is still a QObject child of the root, so
  // root->findChild finds it. Setting the root's step property changes the page through the
  // binding.
  return QByteArray(R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Settings
Item {
  id: root
  width: 560; height: )") + QByteArray::number(height) + R"(
  Environment.theme: AppTheme.theme
  property string step: ")" + step + R"("
  Popup {
    id: sheet
    objectName: "sheet"
    parent: Overlay.overlay
    modal: true
    focus: true
    width: 540; height: )" + QByteArray::number(height - 40) + R"(
    padding: 0
    closePolicy: Popup.NoAutoClose
    SheetAccessibleName { popup: sheet }
    contentItem: )" + content + R"(
  }
})";
}

// The shown item of that name in the view's whole tree, the overlay that holds the sheet included.
QQuickItem* shownInWindow(QmlView& view, const char* name) {
  // Climbs to the topmost item before searching, because the sheet's contents are parented to the
  // overlay and a search from the scene's own root item would not reach them. The result is null
  // until the item is shown, so callers can poll it.
  QQuickItem* top = view.window()->contentItem();
  while (top->parentItem() != nullptr) top = top->parentItem();
  return shownItem(top, QString::fromLatin1(name));
}

// The sheet of `root` (a sheet scene) opened on the legal page, the keyboard on the page's first
// control by Tab, as a person reaches the next page from it.
void openOnTheLegalPagesFirstControl(QmlView& view, QQuickItem* root, QObject*& sheet) {
  // The ASSERTs return from this helper only, not from the test that called it. Callers therefore
  // wrap the call in ASSERT_NO_FATAL_FAILURE; without that a test would go on with a null sheet.
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  platform::FocusChain::install(view.window());
  sheet = root->findChild<QObject*>(QStringLiteral("sheet"));
  ASSERT_NE(sheet, nullptr);
  QMetaObject::invokeMethod(sheet, "open");
  // Both conditions are awaited together: the opening has finished and the page is there. A Tab
  // sent earlier could go to the window before the sheet holds the keyboard.
  ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool() && shownInWindow(view, "legalView") != nullptr; }));
  QTest::keyClick(view.window(), Qt::Key_Tab);
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    return focus != nullptr && platform::FocusChain::isOnAControl(focus);
  }));
}

// The sheet of `root` opened on the page that shows `row`, the keyboard on the page's first
// control by Tab (never on the row itself), the row's button in view, as a person scrolls to it.
void openOnTheRowsPage(QmlView& view, QQuickItem* root, const char* row, QQuickItem*& button) {
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  platform::FocusChain::install(view.window());
  auto* sheet = root->findChild<QObject*>(QStringLiteral("sheet"));
  ASSERT_NE(sheet, nullptr);
  QMetaObject::invokeMethod(sheet, "open");
  button = nullptr;
  // Looks the row up again on each poll and finds the button within it, since other rows have a
  // button of the same name. The button is returned through the reference and stays null until it
  // is shown.
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* holder = shownInWindow(view, row);
    button = holder != nullptr ? findItem(holder, "settingsCardButton") : nullptr;
    return sheet->property("opened").toBool() && button != nullptr;
  }));
  QTest::keyClick(view.window(), Qt::Key_Tab);
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    return focus != nullptr && platform::FocusChain::isOnAControl(focus);
  }));
  // When the wanted row is the page's first control, one more Tab moves past it. The tests that
  // follow need the keyboard to start elsewhere, or a click on the row would not show whether the
  // press itself moved the focus.
  if (view.window()->activeFocusItem() == button) QTest::keyClick(view.window(), Qt::Key_Tab);
  ASSERT_NE(view.window()->activeFocusItem(), button);
  // Brings the button into view without giving it the focus. The main loop then gets its turns, so
  // that a click computed from the button's position hits it where it ends up after scrolling.
  platform::FocusChain::reveal(button);
  platform::uitest::nextMainTurns();
}

// "Sign out of Vorla?" pushed in the sheet over another page, as the keyboard and a screen reader
// meet it: heard as a dialog named by its question and described by its message, its first focus
// the safe "Cancel", never the "Sign out" a slip of Return or Space would confirm.
TEST_F(SettingsSheet, SignOutIsADescribedDialogWhoseFirstFocusIsCancel) {
  platform::FocusLanding::install();
  platform::PopupPointerRule::install();
  platform::uitest::ScreenReader reader;
  QmlView view;
  auto* root = load(view, sheetScene("LEGAL", 900));
  QObject* sheet = nullptr;
  ASSERT_NO_FATAL_FAILURE(openOnTheLegalPagesFirstControl(view, root, sheet));
  const auto inWindow = [&](const char* name) { return shownInWindow(view, name); };
  // Forgets what was heard while the sheet opened on the legal page, so the moves examined below
  // belong to the change to the sign-out page alone.
  reader.clear();
  root->setProperty("step", "SIGN_OUT");
  QQuickItem* cancel = nullptr;
  // The predicate also stores the button it finds, so cancel is set by the time the wait succeeds
  // and can be used below.
  ASSERT_TRUE(waitUntil([&] { return (cancel = inWindow("signOutCancelButton")) != nullptr; }));
  const auto heard = [&] {
    std::string out;
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) out += platform::uitest::describe(move) + "; ";
    return out;
  };
  // Waits until the last focus the reader was told of is the item that really has the focus.
  // Checking either alone could catch the moment when the keyboard has moved and the reader has
  // not yet heard of it.
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    return !reader.focusMoves().empty() && focus != nullptr && reader.focusMoves().back().object == focus &&
           inWindow("signOutView") != nullptr;
  })) << "heard " << heard() << " focus on " << (view.window()->activeFocusItem() ? view.window()->activeFocusItem()->metaObject()->className() : "none") << " " << (view.window()->activeFocusItem() ? view.window()->activeFocusItem()->objectName().toStdString() : "");
  const platform::uitest::FocusMove& move = reader.focusMoves().back();
  // The item that takes the keyboard may be a control inside the named button, so a descendant is
  // accepted as well as the button itself.
  EXPECT_TRUE(move.object == cancel || cancel->isAncestorOf(qobject_cast<QQuickItem*>(move.object.data())))
      << "the first focus is not Cancel: " << heard();
  EXPECT_EQ(move.focused.name, QStringLiteral("Cancel")) << heard();
  ASSERT_FALSE(move.dialogs.empty()) << heard();
  EXPECT_EQ(move.dialogs.front().role, QAccessible::Dialog);
  EXPECT_EQ(move.dialogs.front().name, QStringLiteral("Sign out of Vorla?")) << heard();
  EXPECT_EQ(move.dialogs.front().description, QStringLiteral("This removes synced chats and trusted access from this device."))
      << heard();
  // Goes through all the moves, not just the last. A focus that touched "Sign out" briefly and
  // then went on to "Cancel" would end in the right place and still fail here.
  for (const platform::uitest::FocusMove& each : reader.focusMoves())
    EXPECT_NE(each.focused.name, QStringLiteral("Sign out")) << "the destructive button was heard: " << heard();
}

// A settings sheet as the window's flow shows it: each visit a screen of its own, made anew in
// place of the one before (a Repeater over the shown step alone), the sheet named by its page.
QByteArray visitsScene(const char* step) {
  // The Repeater's model is an array built from the step, so a new step gives a new array, and the
  // old flow view is destroyed and another made. In the plain sheetScene one flow view stays and
  // only its step changes. The delegate's 540 by 720 fills the sheet: 760 − 40 = 720.
  return sheetScene(step, 760, R"(Item {
      Repeater {
        model: [root.step]
        delegate: SettingsFlowView {
          required property string modelData
          width: 540; height: 720
          step: modelData
        }
      }
    })");
}

// A page asking to confirm what cannot be undone, opened from its row of the settings page (the
// row clicked, the keyboard left where it was; or the row pressed by the keys), opens on its safe
// button, as "Delete Chat?" opens on Cancel: "Sign out of Vorla?" opened on "Sign out", which a
// bare Return or Space confirms. Told once, within the sheet named by the page's question.
TEST_F(SettingsSheet, AConfirmationOpenedFromItsRowOpensOnItsSafeButton) {
  platform::FocusLanding::install();
  platform::PopupPointerRule::install();
  struct Row {
    const char* name;
    const char* row;
    bool byKeys;
    const char* to;
    const char* safe;       // the control the keyboard lands on
    const char* safeName;   // as a reader hears it
    const char* question;   // the sheet's name
  };
  const Row rows[] = {
      {"sign out, clicked", "settingsSignOutRow", false, "SIGN_OUT", "signOutCancelButton", "Cancel", "Sign out of Vorla?"},
      {"sign out, by the keys", "settingsSignOutRow", true, "SIGN_OUT", "signOutCancelButton", "Cancel", "Sign out of Vorla?"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QmlView view;
    auto* root = load(view, visitsScene("SETTINGS_MAIN"));
    QQuickItem* button = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOnTheRowsPage(view, root, row.row, button));
    // The row gets the keyboard before the reader exists. The reader then does not record the
    // arrival on the row, and what it hears begins with the key press.
    if (row.byKeys) button->forceActiveFocus(Qt::TabFocusReason);
    platform::uitest::ScreenReader reader;
    if (row.byKeys) {
      QTest::keyClick(view.window(), Qt::Key_Space);
    } else {
      platform::uitest::click(button);
    }
    // This scene is not bound to the coordinator. The test first waits for the row to move the
    // flow, then passes the step to the sheet itself, in the place of the window.
    ASSERT_TRUE(waitUntil([&] { return flow->state().value().currentStep == SettingsFlowStep::SIGN_OUT; }));
    root->setProperty("step", row.to);
    QQuickItem* safe = nullptr;
    const auto heard = [&] {
      std::string out;
      for (const platform::uitest::FocusMove& move : reader.focusMoves()) out += platform::uitest::describe(move) + "; ";
      return out;
    };
    ASSERT_TRUE(waitUntil([&] {
      safe = shownInWindow(view, row.safe);
      QQuickItem* focus = view.window()->activeFocusItem();
      return safe != nullptr && focus != nullptr && !reader.focusMoves().empty() &&
             reader.focusMoves().back().object == focus && shownInWindow(view, "signOutView") != nullptr;
    })) << "heard " << heard();
    // The predicate is never true, so this is a plain wait with events still running: the
    // landing's hold time plus 200 ms. The focus is read again afterwards, so a late move away
    // from the safe button is caught.
    waitUntil([] { return false; }, platform::FocusLanding::kHold + std::chrono::milliseconds(200));
    QQuickItem* focus = view.window()->activeFocusItem();
    EXPECT_TRUE(focus == safe || safe->isAncestorOf(focus))
        << "the keyboard is on " << focus->metaObject()->className() << " " << focus->objectName().toStdString()
        << "; heard " << heard();
    ASSERT_FALSE(reader.focusMoves().empty());
    const platform::uitest::FocusMove& move = reader.focusMoves().back();
    EXPECT_EQ(move.focused.name.toStdString(), row.safeName) << "heard " << heard();
    ASSERT_FALSE(move.dialogs.empty()) << "heard " << heard();
    EXPECT_EQ(move.dialogs.front().name.toStdString(), row.question) << "heard " << heard();
    // Takes the coordinator away from SIGN_OUT before the next row. Left there, the next row's
    // wait for that step would succeed at once, before its key press had done anything.
    flow->onSignOutCancelled();
  }
}

// Going back from "Sign out of Vorla?" (Cancel, Back, Escape: the flow's page before it shown again)
// the sheet is heard with the words of one page at a time. A reader reads what it is not told of
// from what it read before: told the sheet's new name, it took the description it had, and heard
// the page before described by the Sign out page's message ("Settings" described "This removes
// synced chats…").
TEST_F(SettingsSheet, GoingBackFromSignOutTheSheetIsNeverHeardWithItsMessage) {
  platform::FocusLanding::install();
  platform::PopupPointerRule::install();
  platform::uitest::ScreenReader reader;
  QmlView view;
  auto* root = load(view, sheetScene("LEGAL", 900));
  QObject* sheet = nullptr;
  ASSERT_NO_FATAL_FAILURE(openOnTheLegalPagesFirstControl(view, root, sheet));
  const auto inWindow = [&](const char* name) { return shownInWindow(view, name); };
  // The popup's own item is the parent of its content item, and it is the object a reader hears as
  // the dialog. Its name and description are the ones checked here.
  QQuickItem* dialog = sheet->property("contentItem").value<QQuickItem*>()->parentItem();
  const auto words = [&](QAccessible::Text text) { return QAccessible::queryAccessibleInterface(dialog)->text(text); };
  // The name the sheet has on the legal page, kept so that the return can be recognised without
  // writing that page's title into the test.
  const QString before = words(QAccessible::Name);
  root->setProperty("step", "SIGN_OUT");
  ASSERT_TRUE(waitUntil([&] {
    return inWindow("signOutCancelButton") != nullptr && words(QAccessible::Name) == QStringLiteral("Sign out of Vorla?") &&
           !words(QAccessible::Description).isEmpty();
  }));
  const QString message = words(QAccessible::Description);
  ASSERT_FALSE(message.isEmpty());
  // Lets notifications still on their way arrive before the reader is cleared, so that those of
  // the change to the sign-out page are not taken for part of the way back.
  platform::uitest::nextMainTurns();
  reader.clear();
  root->setProperty("step", "LEGAL");
  ASSERT_TRUE(waitUntil([&] { return words(QAccessible::Name) == before && inWindow("legalView") != nullptr; }));
  platform::uitest::nextMainTurns();
  // A reader keeping what it read of the sheet, told of each change.
  QString name = QStringLiteral("Sign out of Vorla?");
  QString described = message;
  // Replays the notifications in the order they came, keeping the last name and description told,
  // as a reader would. If the name changes first, the new name is paired with the old message and
  // the check fails. If the description is emptied first, the old name stands for a moment without
  // a description, which is allowed.
  for (const platform::uitest::Told& told : reader.told()) {
    if (told.object != dialog) continue;
    if (told.type == QAccessible::NameChanged) name = told.spoken.name;
    else if (told.type == QAccessible::DescriptionChanged) described = told.spoken.description;
    else continue;
    EXPECT_FALSE(name != QStringLiteral("Sign out of Vorla?") && described == message)
        << "heard \"" << name.toStdString() << "\" described \"" << described.toStdString() << "\"";
  }
  // The order alone is not enough: at the end the replayed words must match the legal page, with
  // its name and no description. A description that was cleared without telling the reader would
  // still hold the message here.
  EXPECT_EQ(name, before);
  EXPECT_TRUE(described.isEmpty()) << described.toStdString();
}

// A row of a settings page clicked opens its page in the sheet, as the window shows it: a reader
// hears the next page's control where the keyboard ends, once, and not the row clicked on the way
// (the row took the keyboard on the press and was told first, "Legal, Privacy Policy and Terms of
// Service.", then the page's control).
struct ClickedRow {
  // Also used as the last part of the generated test name, so it must consist of characters
  // GoogleTest allows there: no spaces or punctuation.
  const char* name;
  const char* from;  // the step whose page shows the row
  const char* row;
  // The same step as the string in to, in the form the coordinator reports it. The two must agree
  // in each row, since one is awaited in the flow and the other is given to the scene.
  SettingsFlowStep opens;
  const char* to;    // the step's name, as the window gives it to the sheet
  const char* page;  // the page it shows
};

class SettingsRowClicked : public SettingsSheet, public ::testing::WithParamInterface<ClickedRow> {};

TEST_P(SettingsRowClicked, OnlyThePageItOpensIsHeard) {
  const ClickedRow& row = GetParam();
  platform::FocusLanding::install();
  platform::PopupPointerRule::install();
  // The flow at the step whose page shows the row.
  if (row.opens == SettingsFlowStep::THIRD_PARTY_SOFTWARE) flow->onLegalSelected();
  QmlView view;
  auto* root = load(view, sheetScene(row.from, 1000));
  const auto inWindow = [&](const char* name) { return shownInWindow(view, name); };
  QQuickItem* button = nullptr;
  ASSERT_NO_FATAL_FAILURE(openOnTheRowsPage(view, root, row.row, button));
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
  ASSERT_NE(face, nullptr);
  // The row's spoken name is read before the click, while the row is still shown, to be compared
  // with what is heard afterwards.
  const QString rowName = face->text(QAccessible::Name);
  platform::uitest::ScreenReader reader;
  platform::uitest::click(button);
  ASSERT_TRUE(waitUntil([&] { return flow->state().value().currentStep == row.opens; }));
  root->setProperty("step", row.to);
  const auto heard = [&] {
    std::string out;
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) out += platform::uitest::describe(move) + "; ";
    return out;
  };
  // Tells whether an object is the opened page or lies within it. The page is looked up at each
  // call, as it does not exist until the step has changed; until then the answer is false.
  const auto inPage = [&](QObject* object) {
    QQuickItem* page = inWindow(row.page);
    auto* at = qobject_cast<QQuickItem*>(object);
    return page != nullptr && at != nullptr && (at == page || page->isAncestorOf(at));
  };
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    return !reader.focusMoves().empty() && reader.focusMoves().back().object == focus && inPage(focus);
  })) << "heard " << heard();
  // Long enough for anything held on the way to be told.
  waitUntil([] { return false; }, platform::FocusLanding::kHold + std::chrono::milliseconds(200));
  // Exactly one move is allowed over the whole time since the click. Two would mean that something
  // on the way, such as the clicked row, was read out before the control on the new page.
  ASSERT_EQ(reader.focusMoves().size(), 1U) << "heard " << heard();
  EXPECT_TRUE(inPage(reader.focusMoves().front().object.data())) << "heard " << heard();
  EXPECT_NE(reader.focusMoves().front().focused.name, rowName) << "heard " << heard();
  EXPECT_TRUE(platform::uitest::landsOnANamedControl(reader.focusMoves().front())) << "heard " << heard();
}

// Makes one test per row and names it after the row, as in
// "Rows/SettingsRowClicked.OnlyThePageItOpensIsHeard/Legal". The names must differ from one
// another. The third row starts from the legal page, the other two from the main page.
INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsRowClicked,
    ::testing::Values(ClickedRow{"Legal", "SETTINGS_MAIN", "settingsLegalRow", SettingsFlowStep::LEGAL, "LEGAL", "legalView"},
                      ClickedRow{"SignOut", "SETTINGS_MAIN", "settingsSignOutRow", SettingsFlowStep::SIGN_OUT, "SIGN_OUT",
                                 "signOutView"},
                      ClickedRow{"ThirdPartySoftware", "LEGAL", "legalThirdPartyRow", SettingsFlowStep::THIRD_PARTY_SOFTWARE,
                                 "THIRD_PARTY_SOFTWARE", "thirdPartySoftwareView"}),
    [](const ::testing::TestParamInfo<ClickedRow>& info) { return std::string(info.param.name); });

TEST_F(SettingsSheet, DeleteAccountIsEnabledOnlyWhileAcknowledgedAndNotBusy) {
  struct Row {
    DeleteAccountUiState state;
    bool deleteEnabled;
    bool checkShown;
  };
  // The four combinations of acknowledged and busy leave a single one with the button enabled:
  // acknowledged and not busy. The last row adds a pending deletion, which shows the button for
  // checking its status while deletion itself stays disabled.
  const std::vector<Row> table = {
      {{.acknowledged = false, .isBusy = false}, false, false},
      {{.acknowledged = true, .isBusy = false}, true, false},
      {{.acknowledged = true, .isBusy = true}, false, false},
      {{.acknowledged = false, .isBusy = true}, false, false},
      {{.acknowledged = false, .isBusy = false, .hasPendingDeletion = true}, false, true},
  };
  platform::MutableStateStream<DeleteAccountUiState> shared{DeleteAccountUiState{}};
  std::vector<bool> acknowledgements;
  DeleteAccountViewModel model(DeleteAccountCalls{.uiState = shared.asStateStream(),
                                                  .retryDeletion = [] {},
                                                  .setAcknowledged = [&](bool value) { acknowledgements.push_back(value); },
                                                  .beginDeletion = [] {},
                                                  .dismissError = [] {}});
  QmlView view;
  auto* root = load(view, page("Light", "required property var model\nDeleteAccountView { anchors.fill: parent; viewModel: root.model }"),
                    {{"model", QVariant::fromValue<QObject*>(&model)}});
  ASSERT_NE(root, nullptr);
  for (const Row& row : table) {
    shared.set(row.state);
    // Waits for the whole state to arrive, not for one flag. Two neighbouring rows may agree in a
    // flag, and a wait on that flag alone would pass while the page still showed the row before.
    ASSERT_TRUE(waitUntil([&] { return model.uiState() == row.state; }));
    EXPECT_EQ(!findItem(root, "deleteAccountButton")->property("isDisabled").toBool(), row.deleteEnabled);
    EXPECT_EQ(findItem(root, "deleteAccountCheckStatusButton")->isVisible(), row.checkShown);
  }
  // Enabled, "Delete account" wears the error tint.
  shared.set(DeleteAccountUiState{.acknowledged = true});
  ASSERT_TRUE(waitUntil([&] { return model.acknowledged(); }));
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  platform::uitest::nextMainTurns();
  auto* button = findItem(root, "deleteAccountButton");
  // The point is at the button's horizontal centre and 8 above its middle, in the scene's logical
  // units. The grabbed picture is in device pixels, so the point is multiplied by the ratio: at a
  // ratio of 2, (100, 50) is read at (200, 100).
  const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2 - 8));
  const QImage picture = view.window()->grabWindow();
  const QColor shown = picture.pixelColor((centre * picture.devicePixelRatio()).toPoint());
  // Red must exceed both green and blue by more than 60. This accepts any clearly red tint, so the
  // test does not depend on an exact theme colour, while a grey, with its three parts nearly
  // equal, fails.
  EXPECT_GT(shown.red(), shown.green() + 60) << shown.name().toStdString();
  EXPECT_GT(shown.red(), shown.blue() + 60) << shown.name().toStdString();

  // The toggle reports the change and shows only the shared state.
  shared.set(DeleteAccountUiState{});
  ASSERT_TRUE(waitUntil([&] { return model.uiState() == DeleteAccountUiState{}; }));
  // The callback only notes the value and leaves the shared state alone. The click must therefore
  // report true once while the toggle still shows false: the page displays what the shared core
  // says, not what was pressed.
  platform::uitest::click(findItem(root, "deleteAccountAcknowledgment"));
  EXPECT_EQ(acknowledgements, std::vector<bool>{true});
  EXPECT_FALSE(findItem(root, "deleteAccountAcknowledgment")->property("isOn").toBool());
}

// The objects named `name` in the reader's tree under `face`.
int namedInTheTree(QAccessibleInterface* face, const QString& name) {
  // Counts depth first, the given object included, and a null interface counts as none, which ends
  // the recursion for a child that has no interface. Hidden objects are counted too, so a
  // concealed duplicate raises the result.
  if (face == nullptr) return 0;
  int found = face->text(QAccessible::Name) == name ? 1 : 0;
  for (int i = 0; i < face->childCount(); ++i) found += namedInTheTree(face->child(i), name);
  return found;
}

// The text buttons of the pages (the kit's, and one inline) as a reader's tree holds them: each
// once, shown or not. ("Check deletion status", shown after a failed deletion left one pending,
// was listed twice: the inline button hidden under the kit's took its name too.)
TEST_F(SettingsSheet, EachTextButtonIsOneObjectInTheReadersTree) {
  // A pending deletion is needed for the "Check deletion status" button to be on show, as the
  // delete-account table above establishes; the error text makes it the state after a failed
  // attempt.
  platform::MutableStateStream<DeleteAccountUiState> deleting{
      DeleteAccountUiState{.hasPendingDeletion = true, .errorMessage = "The server could not be reached."}};
  DeleteAccountViewModel deleteModel(DeleteAccountCalls{.uiState = deleting.asStateStream(),
                                                        .retryDeletion = [] {},
                                                        .setAcknowledged = [](bool) {},
                                                        .beginDeletion = [] {},
                                                        .dismissError = [] {}});
  platform::MutableStateStream<SignOutUiState> signingOut{SignOutUiState{}};
  SignOutViewModel signOutModel(SignOutCalls{
      .uiState = signingOut.asStateStream(), .confirmSignOut = [] {}, .cancel = [] {}, .dismissError = [] {}});
  struct Row {
    const char* name;
    QByteArray body;
    QObject* model;
    const char* title;
  };
  const Row rows[] = {
      {"Check deletion status", "DeleteAccountView { anchors.fill: parent; viewModel: root.model }", &deleteModel,
       "Check deletion status"},
      {"Cancel", "SignOutView { anchors.fill: parent; viewModel: root.model }", &signOutModel, "Cancel"},
      {"inline", "TextButton { title: \"Try again\"; isInline: true }", nullptr, "Try again"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QmlView view;
    // The model property is declared in all three scenes, also for the inline button, which has no
    // view model. Its row passes a null object, so the required property still receives a value.
    auto* root = load(view, page("Light", "required property var model\n" + row.body),
                      {{"model", QVariant::fromValue<QObject*>(row.model)}});
    ASSERT_NE(root, nullptr);
    // A reader that starts once the page is made (Qt's check box loses memory as it is made while
    // one listens).
    platform::uitest::ScreenReader reader;
    ASSERT_TRUE(platform::uitest::activate(view.window()));
    platform::uitest::nextMainTurns();
    EXPECT_EQ(namedInTheTree(QAccessible::queryAccessibleInterface(view.window()), QString::fromUtf8(row.title)), 1);
  }
}

// A step's failure alert shows the shared error; an error cleared under it (by "OK" or by the
// shared view model) leaves the alert's message as it was until the alert has gone, a reader told
// no change of it; "OK" dismisses the error. (The deletion's alert turned to "Please try again."
// as it faded out, told to a reader as it closed.)
TEST_F(SettingsSheet, AFailureAlertKeepsItsMessageUntilItHasGone) {
  platform::MutableStateStream<SignOutUiState> signingOut{SignOutUiState{}};
  platform::MutableStateStream<DeleteAccountUiState> deleting{DeleteAccountUiState{}};
  int dismissed = 0;
  // Dismissing counts the call and clears the state, as the shared view model would. The count is
  // what separates the two ways of closing: by "OK" the page asks for the dismissal, and when the
  // error is cleared from outside it must not.
  SignOutViewModel signOutModel(SignOutCalls{.uiState = signingOut.asStateStream(),
                                             .confirmSignOut = [] {},
                                             .cancel = [] {},
                                             .dismissError = [&] {
                                               ++dismissed;
                                               signingOut.set(SignOutUiState{});
                                             }});
  DeleteAccountViewModel deleteModel(DeleteAccountCalls{.uiState = deleting.asStateStream(),
                                                        .retryDeletion = [] {},
                                                        .setAcknowledged = [](bool) {},
                                                        .beginDeletion = [] {},
                                                        .dismissError = [&] {
                                                          ++dismissed;
                                                          deleting.set(DeleteAccountUiState{});
                                                        }});
  struct Row {
    const char* name;
    const char* view;
    QObject* model;
    const char* alert;
    const char* title;
    // Puts an error with the given text into the row's stream; nullopt clears it. With it the loop
    // below can drive both pages in the same way although their states have different types.
    std::function<void(std::optional<std::string>)> fail;
  };
  const Row rows[] = {
      {"sign out", "SignOutView", &signOutModel, "signOutErrorAlert", "Couldn\u2019t sign out",
       [&](std::optional<std::string> text) { signingOut.set(SignOutUiState{.errorMessage = std::move(text)}); }},
      {"delete account", "DeleteAccountView", &deleteModel, "deleteAccountErrorAlert", "Couldn\u2019t finish account deletion",
       [&](std::optional<std::string> text) { deleting.set(DeleteAccountUiState{.errorMessage = std::move(text)}); }},
  };
  for (const Row& row : rows) {
    // Each page is run twice, first with the error cleared from outside and then closed by "OK".
    // The models and streams are shared by the runs, so each run must end with no error left in
    // them.
    for (const bool byOk : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (byOk ? ", closed by OK" : ", cleared by the shared view model"));
      dismissed = 0;
      QmlView view;
      auto* root = load(view, page("Light", QByteArray("required property var model\n") + row.view +
                                                " { anchors.fill: parent; viewModel: root.model }"),
                        {{"model", QVariant::fromValue<QObject*>(row.model)}});
      ASSERT_NE(root, nullptr);
      auto* alert = root->findChild<QObject*>(row.alert);
      ASSERT_NE(alert, nullptr);
      // The alert's texts are searched from its own content item, because an open popup lies in
      // the window's overlay and not in the page's item tree.
      auto* content = alert->property("contentItem").value<QQuickItem*>();
      QQuickItem* messageItem = findItem(content, "errorAlertMessage");
      ASSERT_NE(messageItem, nullptr);
      const auto message = [&] { return messageItem->property("text").toString(); };

      row.fail("The server could not be reached.");
      ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
      EXPECT_EQ(findItem(content, "errorAlertTitle")->property("text").toString(), QString::fromUtf8(row.title));
      EXPECT_EQ(message(), QStringLiteral("The server could not be reached."));

      // What the alert shows the moment the error is gone (the page has handled the change by
      // then), and what a reader is told of it until the alert has gone.
      platform::uitest::ScreenReader reader;
      // Holds whether the alert was visible and what it said when the error first disappeared. It
      // stays empty until then, and note() fills it only once, so a later state change cannot
      // overwrite that first impression.
      std::optional<std::pair<bool, QString>> atClearing;
      QMetaObject::Connection cleared;
      const auto note = [&] {
        if (!atClearing) atClearing = {alert->property("visible").toBool(), message()};
      };
      // The two view models have separate signals, so the cast picks which one to connect. Qt
      // calls directly connected slots in the order they were connected; the page was built
      // earlier, so its own handling comes before this one.
      if (auto* model = qobject_cast<SignOutViewModel*>(row.model)) {
        cleared = QObject::connect(model, &SignOutViewModel::uiStateChanged, [&, model] {
          if (!model->uiState().errorMessage) note();
        });
      } else if (auto* model = qobject_cast<DeleteAccountViewModel*>(row.model)) {
        cleared = QObject::connect(model, &DeleteAccountViewModel::uiStateChanged, [&, model] {
          if (!model->uiState().errorMessage) note();
        });
      }
      if (byOk) {
        QMetaObject::invokeMethod(findItem(content, "errorAlertOK"), "action");
      } else {
        row.fail(std::nullopt);
      }
      ASSERT_TRUE(waitUntil([&] { return atClearing.has_value(); }));
      // The connected lambda refers to locals of this loop pass, while the model lives on beyond
      // it. Left connected, it would run again in a later pass with references to variables that
      // no longer exist.
      QObject::disconnect(cleared);
      // Still on screen then (closing, or fading out), it shows the text it opened on.
      if (atClearing->first) EXPECT_EQ(atClearing->second.toStdString(), "The server could not be reached.");
      ASSERT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); }));
      // A name change told while the object was still shown would mean that the reader heard the
      // message turn into something else as the alert closed.
      for (const platform::uitest::Told& told : reader.told())
        EXPECT_FALSE(told.type == QAccessible::NameChanged && told.shown) << "told as it closed: " << platform::uitest::describe(told);
      EXPECT_EQ(dismissed, byOk ? 1 : 0);

      // A new failure opens it on its own text.
      row.fail("Still unreachable.");
      ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
      // The old text is held only until the alert has gone. The second failure must bring its own
      // message, or keeping the text would have made the alert stale.
      EXPECT_EQ(message(), QStringLiteral("Still unreachable."));
      QMetaObject::invokeMethod(findItem(content, "errorAlertOK"), "action");
      // The alert is closed through "OK" and has gone before the view is destroyed. This also
      // empties the shared stream, so the next run starts without an error.
      ASSERT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); }));
    }
  }
}

// A hero step's button pressed from the keys, as a keyboard and a reader meet it: while it works
// "Back" is out of the way (not shown, Tab cannot reach it, Escape does not leave), and once the
// failure alert's "OK" closes it the keyboard is back on the button that started the work. (Tab
// took the keyboard to a "Back" that looked enabled, and after "OK" it landed on "Back".)
TEST_F(SettingsSheet, AHeroStepAtWorkHasNoBackAndItsFailureAlertGivesTheKeyboardBackToItsButton) {
  // Confirming only switches the state to signing out and nothing ends it, so the page stays at
  // work for as long as the checks need. The test then ends the work itself through fail().
  platform::MutableStateStream<SignOutUiState> signingOut{SignOutUiState{}};
  SignOutViewModel signOutModel(SignOutCalls{.uiState = signingOut.asStateStream(),
                                             .confirmSignOut = [&] { signingOut.set(SignOutUiState{.isSigningOut = true}); },
                                             .cancel = [] {},
                                             .dismissError = [&] { signingOut.set(SignOutUiState{}); }});
  // The account deletion starts out acknowledged, because its button is disabled otherwise. Each
  // later state in this test keeps the flag too: if dismissing the error dropped it, the button
  // would be disabled and could not take the keyboard back.
  platform::MutableStateStream<DeleteAccountUiState> deleting{DeleteAccountUiState{.acknowledged = true}};
  DeleteAccountViewModel deleteModel(DeleteAccountCalls{
      .uiState = deleting.asStateStream(),
      .retryDeletion = [] {},
      .setAcknowledged = [](bool) {},
      .beginDeletion = [&] { deleting.set(DeleteAccountUiState{.acknowledged = true, .isBusy = true}); },
      .dismissError = [&] { deleting.set(DeleteAccountUiState{.acknowledged = true}); }});
  struct Row {
    const char* name;
    const char* view;
    QObject* model;
    const char* button;
    const char* alert;
    std::function<bool()> working;
    std::function<void()> fail;
  };
  const Row rows[] = {
      {"sign out", "SignOutView", &signOutModel, "signOutConfirmButton", "signOutErrorAlert",
       [&] { return signOutModel.isSigningOut(); },
       [&] { signingOut.set(SignOutUiState{.errorMessage = "The server could not be reached."}); }},
      {"delete account", "DeleteAccountView", &deleteModel, "deleteAccountButton", "deleteAccountErrorAlert",
       [&] { return deleteModel.isBusy(); },
       [&] { deleting.set(DeleteAccountUiState{.acknowledged = true, .errorMessage = "The server could not be reached."}); }},
  };
  platform::FocusLanding::install();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QmlView view;
    auto* root = load(view, page("Light", QByteArray("required property var model\n") + row.view +
                                              " { anchors.fill: parent; viewModel: root.model }"),
                      {{"model", QVariant::fromValue<QObject*>(row.model)}});
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(platform::uitest::activate(view.window()));
    platform::FocusChain::install(view.window());
    const auto focusName = [&] {
      QQuickItem* focus = view.window()->activeFocusItem();
      return focus ? focus->metaObject()->className() + std::string("(") + focus->objectName().toStdString() + ")"
                   : std::string("nothing");
    };
    QQuickItem* back = findItem(root, "heroBackButton");
    ASSERT_NE(back, nullptr);
    // The named item is the button's wrapper; the control that takes the focus is the
    // "prominentButton" inside it. The search is made within the wrapper so that it finds this
    // button's control.
    QQuickItem* control = findItem(findItem(root, row.button), "prominentButton");
    ASSERT_NE(control, nullptr);
    control->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasActiveFocus());

    QTest::keyClick(view.window(), Qt::Key_Space);
    // The press has to reach the view model first. Without this check the test could look at a
    // page that was never busy and report on "Back" for the wrong reason.
    ASSERT_TRUE(waitUntil(row.working)) << "the step never went to work";
    platform::uitest::nextMainTurns();
    EXPECT_FALSE(back->isVisible()) << "Back is shown while the step works";
    EXPECT_FALSE(back->isEnabled()) << "Back goes back while the step works";
    QTest::keyClick(view.window(), Qt::Key_Tab);
    platform::uitest::nextMainTurns();
    QQuickItem* focus = view.window()->activeFocusItem();
    EXPECT_FALSE(focus == back || back->isAncestorOf(focus)) << "Tab while it works took the keyboard to Back";
    // It is not enough that Tab misses "Back": the keyboard must stay on the button that started
    // the work. That is also what gives the alert a place to return the focus to when it closes.
    EXPECT_TRUE(control->hasActiveFocus()) << "after Tab while it works the keyboard is on " << focusName();

    row.fail();
    auto* alert = root->findChild<QObject*>(row.alert);
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
    EXPECT_TRUE(back->isVisible()) << "Back stays hidden once the work has failed";
    // Return is sent to the window with no control chosen by the test, so it works only if the
    // alert has taken the keyboard and answers the key with its "OK".
    QTest::keyClick(view.window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); }));
    platform::uitest::nextMainTurns();
    EXPECT_TRUE(control->hasActiveFocus()) << "after the alert's OK the keyboard is on " << focusName();
  }
}

// ---- Software notices ----

class SoftwareNotices : public SettingsSheet {
 protected:
  // Adds a directory of the test's own to the base fixture. Its name holds the process id and the
  // test's name, as in "settings-notices-4711-ThePageShowsTheFailureTextForAFileWithoutRows", so
  // tests running side by side do not write over each other's file.
  void SetUp() override {
    SettingsSheet::SetUp();
    dir_ = std::filesystem::temp_directory_path() /
           ("settings-notices-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    SettingsSheet::TearDown();
  }
  // Writes the notices under the fixed name the page looks for and returns the path. Binary mode
  // keeps the bytes as given, broken UTF-8 included. The stream is a temporary, closed at the end
  // of its statement, so the contents are written out before the path is returned. A second call
  // replaces the first contents.
  std::filesystem::path write(const std::string& bytes) {
    const auto file = dir_ / "ThirdPartyNotices.txt";
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  std::filesystem::path dir_;
};

TEST_F(SoftwareNotices, FilesWithoutRowsOrNotUtf8FailAndRulesCountOnlyAtEightyCharacters) {
  EXPECT_EQ(loadThirdPartyNotices(std::nullopt), std::nullopt);
  EXPECT_EQ(loadThirdPartyNotices(dir_ / "missing.txt"), std::nullopt);
  // Three contents that give no list: an empty file, one of blank lines only, and one that is not
  // UTF-8. In the last, the byte C3 opens a two-byte character and must be followed by a byte from
  // 80 to BF; 28 is not one.
  for (const std::string& bytes : {std::string(), std::string("\n \n\t\n\n"), std::string("Notices\n\xC3\x28 broken\n")}) {
    EXPECT_EQ(loadThirdPartyNotices(write(bytes)), std::nullopt) << bytes;
  }
  // One character less and one more than eighty. Such a line is no rule, so the text after it must
  // not become a section title, though the file as a whole still loads.
  for (const int width : {79, 81}) {
    const auto rows = loadThirdPartyNotices(write("Notices\n" + std::string(width, '=') + "\nLibraries\n• one\n"));
    ASSERT_TRUE(rows.has_value());
    for (const auto& row : *rows) EXPECT_NE(row.kind, model::ThirdPartyNoticeRowKind::SECTION_TITLE) << width;
  }
  const auto rows = loadThirdPartyNotices(write("Notices\n" + std::string(80, '=') + "\nLibraries\n• one\n"));
  ASSERT_TRUE(rows.has_value());
  // With exactly eighty signs, four written lines give three rows.
  EXPECT_EQ(rows->size(), 3u);
}

TEST_F(SoftwareNotices, ThisBuildsFileGivesASectionPerPackageAndThePageShowsIt) {
  // The path comes from the build as a macro, so this reads the notices made for this build and
  // not a sample written by the test.
  const auto rows = loadThirdPartyNotices(std::filesystem::path(VORLA_NOTICES_FILE));
  ASSERT_TRUE(rows.has_value());
  std::vector<std::string> sections;
  for (const auto& row : *rows) {
    if (row.kind == model::ThirdPartyNoticeRowKind::SECTION_TITLE) sections.push_back(row.text);
  }
  std::ifstream deps(VORLA_DEPS_FILE);
  std::vector<std::string> packages;
  // Collects the package names, one to a line, leaving out blank lines and those that begin with
  // "#".
  for (std::string line; std::getline(deps, line);) {
    if (!line.empty() && line.front() != '#') packages.push_back(line);
  }
  // Tools used for building and testing must have no section, while the libraries named below must
  // have exactly one each; a count of two would mean a package listed twice.
  for (const char* tool : {"cmake", "googletest", "xvfb"}) {
    EXPECT_EQ(std::count(sections.begin(), sections.end(), tool), 0) << tool;
  }
  for (const char* library : {"libsodium-dev", "qt6-base-dev", "libicu-dev"}) {
    EXPECT_EQ(std::count(sections.begin(), sections.end(), library), 1) << library;
  }
  EXPECT_EQ(std::count(sections.begin(), sections.end(), "Figtree"), 1);
  EXPECT_EQ(std::count(sections.begin(), sections.end(), "Lucide"), 1);
  // An upper limit against stray text being taken for section titles: with 40 packages listed, at
  // most 42 sections pass. If the package list could not be read, the limit would be 3 and the
  // five sections required above would already exceed it.
  EXPECT_LT(sections.size(), packages.size() + 3);

  // Points the bundle's resources at the directory of the built notices, for as long as this
  // object lives. It is declared before the view, so it is still in force while the page loads and
  // until the view has gone.
  const platform::ScopedBundleResourcesOverride resources(std::filesystem::path(VORLA_NOTICES_FILE).parent_path());
  QmlView view;
  auto* root = load(view, page("Dark", "ThirdPartySoftwareView { anchors.fill: parent }"));
  ASSERT_NE(root, nullptr);
  // Checked right after loading, without a wait: the page must come up with its loading mark and
  // fetch the list afterwards, not hold up the window until the file has been read.
  EXPECT_TRUE(findItem(root, "thirdPartyNoticesLoading")->isVisible());
  ASSERT_TRUE(waitUntil([&] { return findItem(root, "thirdPartyNoticesList")->isVisible(); }, std::chrono::seconds(20)));
  EXPECT_FALSE(findItem(root, "thirdPartyNoticesFailed")->isVisible());
  // The page must show as many rows as the loader returned when called directly, so none is
  // dropped or added on the way into the list.
  EXPECT_EQ(findItem(root, "thirdPartyNoticesList")->property("count").toInt(), static_cast<int>(rows->size()));
}

TEST_F(SoftwareNotices, ThePageShowsTheFailureTextForAFileWithoutRows) {
  // Two line breaks make a file that exists and can be read but holds no rows. The page has to
  // treat it as a failure instead of showing an empty list.
  write("\n\n");
  const platform::ScopedBundleResourcesOverride resources(dir_);
  QmlView view;
  auto* root = load(view, page("Light", "ThirdPartySoftwareView { anchors.fill: parent }"));
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(waitUntil([&] { return findItem(root, "thirdPartyNoticesFailed")->isVisible(); }));
  EXPECT_EQ(findItem(root, "thirdPartyNoticesFailed")->property("text").toString(),
            QStringLiteral("Vorla couldn’t open its list of third-party software."));
  // The loading mark must give way to the failure text; both showing together would suggest that
  // the page is still trying.
  EXPECT_FALSE(findItem(root, "thirdPartyNoticesLoading")->isVisible());
}

}  // namespace
}  // namespace vorla::app::settings_sheet_test
