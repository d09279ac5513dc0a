/*
 * Turns the names and maps that QML passes in into page names, image names, view models and calls
 * on the settings flow. The free functions hold the rules and take plain values, while
 * SettingsFlowScreens has no fields of its own and wraps them for QML. Calls into the shared core
 * go through platform::runGuarded with a null, false or empty fallback, so a page has to cope with
 * those answers. The settings flow coordinator is looked up again for each call, and the one piece
 * of replaceable state is the process-wide workspace that tests can install.
 */
#include "app/settings/settings_flow_screens.hpp"

#include <QFile>
#include <QHash>

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QUrl>

#include <boost/describe/enum_from_string.hpp>

#include "app/links/quick/link_opening.hpp"
#include "app/settings/cloud_sync_view_model.hpp"
#include "app/settings/delete_account_view_model.hpp"
#include "app/settings/settings_main_view_model.hpp"
#include "app/settings/sign_out_view_model.hpp"
#include "app/settings/trusted_devices_view_model.hpp"
#include "platform/qt/fonts.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "platform/workspace/workspace.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"

namespace vorla::app {

namespace {

using flowcoordinator::SettingsFlowStep;

// Holds null until a test installs a workspace. It returns a reference to the static pointer
// itself, so the setter can assign through it and workspace() sees the change on its next call.
std::shared_ptr<platform::IWorkspace>& workspaceForTesting() {
  static std::shared_ptr<platform::IWorkspace> workspace;
  return workspace;
}

// The override is looked at on every call, so installing or removing one takes effect at once. The
// desktop workspace is built on the first call that finds no override and then lives as long as
// the process. A reference to an installed workspace lasts only while something still owns it, so
// use it straight away and don't store it.
platform::IWorkspace& workspace() {
  if (auto& installed = workspaceForTesting()) return *installed;
  static platform::GioWorkspace desktop;
  return desktop;
}

// The explicit QObject* return type and the typed null make both results the same type, whichever
// VM is built. The new object belongs to `parent`; with a null parent, QML's rules for returned
// objects would hand it to the JavaScript engine instead.
template <class VM>
QObject* made(QObject* parent) {
  return platform::runGuarded([&]() -> QObject* { return new VM(parent); }, static_cast<QObject*>(nullptr));
}

// An empty pointer is the fallback here, so callers test the result before using it.
std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> coordinator() {
  return platform::runGuarded([] { return di::Inject().settingsFlowCoordinator(); },
                              std::shared_ptr<flowcoordinator::SettingsFlowCoordinator>());
}

}  // namespace

// Matches the enumerator's exact spelling through Boost.Describe: "SETTINGS_MAIN" gives "main",
// while "settings_main" matches nothing and gives "". The page names are compared as text
// elsewhere, for instance as keys in settingsFamilyPageSource, so a renamed page must change there
// too.
QString settingsFlowPageFor(const QString& step) {
  SettingsFlowStep parsed{};
  if (!boost::describe::enum_from_string(step.toStdString().c_str(), parsed)) return {};
  // There is no default case, which lets the compiler warn when a step is added without a page.
  // The return after the switch covers a value outside the enumerators.
  switch (parsed) {
    case SettingsFlowStep::SETTINGS_MAIN: return QStringLiteral("main");
    case SettingsFlowStep::EDIT_EMAIL: return QStringLiteral("editEmail");
    case SettingsFlowStep::EDIT_PREFERRED_NAME: return QStringLiteral("preferredName");
    case SettingsFlowStep::CONFIRM_EMAIL_CHANGE: return QStringLiteral("confirmEmailChange");
    case SettingsFlowStep::VERIFY_EMAIL_CHANGE: return QStringLiteral("verifyEmailChange");
    case SettingsFlowStep::CLOUD_SYNC: return QStringLiteral("cloudSync");
    case SettingsFlowStep::DEVICES: return QStringLiteral("devices");
    case SettingsFlowStep::ACCESS_ACTIVITY: return QStringLiteral("accessActivity");
    case SettingsFlowStep::INVITE: return QStringLiteral("invite");
    case SettingsFlowStep::RUNNER: return QStringLiteral("runner");
    case SettingsFlowStep::FAMILY_ACCESS_REQUEST: return QStringLiteral("familyAccessRequest");
    case SettingsFlowStep::REMOVE_FAMILY_MEMBER: return QStringLiteral("removeFamilyMember");
    case SettingsFlowStep::LEAVE_FAMILY: return QStringLiteral("leaveFamily");
    case SettingsFlowStep::PIN_SETUP: return QStringLiteral("pinSetup");
    case SettingsFlowStep::LEGAL: return QStringLiteral("legal");
    case SettingsFlowStep::THIRD_PARTY_SOFTWARE: return QStringLiteral("thirdPartySoftware");
    case SettingsFlowStep::SIGN_OUT: return QStringLiteral("signOut");
    case SettingsFlowStep::DELETE_ACCOUNT: return QStringLiteral("deleteAccount");
    case SettingsFlowStep::DISMISS: return {};
  }
  return {};
}

// The lookup has two stages: the table must know the page, and the resource must exist in this
// process. For "invite" the file checked is ":/Vorla/Family/InviteView.qml" and the answer is
// "qrc:/Vorla/Family/InviteView.qml".
QString settingsFamilyPageSource(const QString& page) {
  static const QHash<QString, QString> files = {{QStringLiteral("cloudSync"), QStringLiteral("CloudSyncView.qml")},
                                                {QStringLiteral("invite"), QStringLiteral("InviteView.qml")},
                                                {QStringLiteral("runner"), QStringLiteral("RunnerSettingsView.qml")},
                                                {QStringLiteral("familyAccessRequest"),
                                                 QStringLiteral("FamilyAccessRequestView.qml")},
                                                {QStringLiteral("removeFamilyMember"),
                                                 QStringLiteral("RemoveFamilyMemberView.qml")},
                                                {QStringLiteral("leaveFamily"), QStringLiteral("LeaveFamilyView.qml")}};
  const auto file = files.constFind(page);
  if (file == files.constEnd()) return {};
  const QString path = QStringLiteral(":/Vorla/Family/") + *file;
  // QFile understands the ":/" form of a resource path, whereas QML loads it as a "qrc:" URL, so
  // the prefix is added only after this check.
  if (!QFile::exists(path)) return {};
  return QStringLiteral("qrc") + path;
}

QString settingsCloudSyncBadge(const sharedviewmodel::CloudSyncUiState& state) {
  // The order of the tests is the priority. A state that both requires attention and is syncing
  // gives "ic_cloud_alert", and one that is syncing and current gives "ic_cloud_sync".
  const char* suffix = state.requiresAttention                       ? "_alert"
                       : state.isSyncing                             ? "_sync"
                       : (state.isCurrent || state.showsRunnerSettings) ? "_check"
                                                                     : "";
  return QStringLiteral("ic_cloud") + QLatin1String(suffix);
}

// The checks run before anything is opened, so a false from them means the action was never asked.
// StrictMode rejects malformed text instead of repairing it, and the scheme test turns away
// relative text that would still parse as a URL.
bool openSupportMail(platform::IWorkspace& workspace, QObject* from, const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  if (link.isEmpty() || !url.isValid() || url.scheme().isEmpty()) return false;
  if (!workspace.defaultHandler("mailto")) return false;
  return from != nullptr && openUrlIn(from, link, UnopenedLink::CallerTells);
}

SettingsFlowScreens::SettingsFlowScreens(QObject* parent) : QObject(parent) {}

// Copies just the four flags that settingsCloudSyncBadge reads; the other fields keep their
// defaults. A missing key reads as false, so an empty map gives plain "ic_cloud". If the badge
// rule starts reading another field, it must be copied here as well.
QString SettingsFlowScreens::cloudSyncBadge(const QVariantMap& state) const {
  sharedviewmodel::CloudSyncUiState shown;
  shown.requiresAttention = state.value(QStringLiteral("requiresAttention")).toBool();
  shown.isSyncing = state.value(QStringLiteral("isSyncing")).toBool();
  shown.isCurrent = state.value(QStringLiteral("isCurrent")).toBool();
  shown.showsRunnerSettings = state.value(QStringLiteral("showsRunnerSettings")).toBool();
  return settingsCloudSyncBadge(shown);
}

QObject* SettingsFlowScreens::settingsMainViewModel(QObject* parent) const { return made<SettingsMainViewModel>(parent); }
// Written out instead of using made(), because that returns a plain QObject* and this method
// promises the concrete type to QML. The same holds for trustedDevicesViewModel.
CloudSyncViewModel* SettingsFlowScreens::cloudSyncViewModel(QObject* parent) const {
  return platform::runGuarded([&] { return new CloudSyncViewModel(parent); }, static_cast<CloudSyncViewModel*>(nullptr));
}
TrustedDevicesViewModel* SettingsFlowScreens::trustedDevicesViewModel(QObject* parent) const {
  return platform::runGuarded([&] { return new TrustedDevicesViewModel(parent); },
                              static_cast<TrustedDevicesViewModel*>(nullptr));
}
QObject* SettingsFlowScreens::signOutViewModel(QObject* parent) const { return made<SignOutViewModel>(parent); }
QObject* SettingsFlowScreens::deleteAccountViewModel(QObject* parent) const { return made<DeleteAccountViewModel>(parent); }

// False can also mean that there was no coordinator to ask.
bool SettingsFlowScreens::isPinSetupRoot() const {
  const auto flow = coordinator();
  return flow && platform::runGuarded([&] { return flow->isPinSetupRoot(); }, false);
}

void SettingsFlowScreens::dismiss() const {
  if (const auto flow = coordinator()) platform::runGuarded([&] { flow->onDismiss(); });
}

void SettingsFlowScreens::showThirdPartySoftware() const {
  if (const auto flow = coordinator()) platform::runGuarded([&] { flow->onThirdPartySoftwareSelected(); });
}

// Only the exact text "terms" selects the terms; every other value opens the privacy policy.
void SettingsFlowScreens::openLegalDocument(const QString& which, QObject* from) const {
  const std::string& address = which == QStringLiteral("terms") ? flowcoordinator::OnboardingLegalConfig::TERMS_URL
                                                                 : flowcoordinator::OnboardingLegalConfig::PRIVACY_POLICY_URL;
  const QString text = QString::fromStdString(address);
  const QUrl url(text, QUrl::StrictMode);
  // An address without a scheme, such as "terms.html", is a valid relative URL, so validity alone
  // would let it through.
  if (!url.isValid() || url.scheme().isEmpty() || from == nullptr) return;
  platform::runGuarded([&] { openUrlIn(from, text); });
}

bool SettingsFlowScreens::openSupportMail(const QString& link, QObject* from) const {
  // The qualified name is needed: inside the class, the member of the same name hides the free
  // function.
  return platform::runGuarded([&] { return vorla::app::openSupportMail(workspace(), from, link); }, false);
}

// Starts from the system's fixed-pitch font and changes only its size, through the shared design
// size rule, so `points` are design units and not necessarily the font's own point size.
QFont SettingsFlowScreens::monospacedFont(double points) const {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  platform::setDesignSize(font, points);
  return font;
}

void SettingsFlowScreens::copyText(const QString& text) const {
  // The clipboard pointer is tested first, so without one the text is dropped and the caller isn't
  // told.
  if (auto* clipboard = QGuiApplication::clipboard()) {
    clipboard->clear();
    clipboard->setText(text);
  }
}

// The override is shared by the whole process, not by one instance, so a test that sets it must
// pass null afterwards or later tests will still get its workspace.
void SettingsFlowScreens::setWorkspaceForTesting(std::shared_ptr<platform::IWorkspace> workspace) {
  workspaceForTesting() = std::move(workspace);
}

}  // namespace vorla::app
