#pragma once
// The settings sheet's pages as QML sees them: the page of each settings step (the table is
// settingsFlowPageFor), the view models the pages are made with (each new, parented to the
// page that asks, so it goes with the page), the settings flow's few calls the pages make
// themselves, the support mail's opening and the copy of a text to the clipboard. Main thread.

#include <QFont>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/settings/cloud_sync_view_model.hpp"
#include "app/settings/trusted_devices_view_model.hpp"

namespace platform {
class IWorkspace;
}

namespace vorla::sharedviewmodel {
struct CloudSyncUiState;
}

namespace vorla::app {

// The page of a SettingsFlowStep name: "main", "editEmail", "preferredName", "confirmEmailChange",
// "verifyEmailChange", "cloudSync", "invite", "runner", "familyAccessRequest",
// "removeFamilyMember", "leaveFamily" (the family screens' pages), "devices", "accessActivity", "pinSetup", "legal", "thirdPartySoftware", "signOut", "deleteAccount"; "" for
// DISMISS and for a name that is no step.
QString settingsFlowPageFor(const QString& step);

// Where a family page of the sheet is found: the family screens' module (which builds on this
// one, so the sheet finds its pages at run time) serves it as "qrc:/Vorla/Family/<View>.qml".
// "" for any other page, and where this process does not hold that module.
QString settingsFamilyPageSource(const QString& page);

// The image of the main page's sync row: "ic_cloud" with "_alert" when the state requires
// attention, else "_sync" while syncing, else "_check" when current or showing the family host's
// settings, else nothing.
QString settingsCloudSyncBadge(const sharedviewmodel::CloudSyncUiState& state);

// Opens the support mail link through the open-URL action `from` sees: false (not accepted) when
// the link is no URL, the desktop names no "mailto" handler, or the action refused it.
bool openSupportMail(platform::IWorkspace& workspace, QObject* from, const QString& link);

class SettingsFlowScreens : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit SettingsFlowScreens(QObject* parent = nullptr);

  Q_INVOKABLE QString pageFor(const QString& step) const { return settingsFlowPageFor(step); }
  Q_INVOKABLE QString familyPageSource(const QString& page) const { return settingsFamilyPageSource(page); }
  // The badge of a cloud sync view model's state (its `uiState` map).
  Q_INVOKABLE QString cloudSyncBadge(const QVariantMap& state) const;

  // View models for a page that passes itself as their parent; null when the process has no
  // shared core to give them.
  Q_INVOKABLE QObject* settingsMainViewModel(QObject* parent) const;
  Q_INVOKABLE vorla::app::CloudSyncViewModel* cloudSyncViewModel(QObject* parent) const;
  Q_INVOKABLE vorla::app::TrustedDevicesViewModel* trustedDevicesViewModel(QObject* parent) const;
  Q_INVOKABLE QObject* signOutViewModel(QObject* parent) const;
  Q_INVOKABLE QObject* deleteAccountViewModel(QObject* parent) const;

  // The settings flow coordinator's answers and calls (nothing without one).
  Q_INVOKABLE bool isPinSetupRoot() const;
  Q_INVOKABLE void dismiss() const;
  Q_INVOKABLE void showThirdPartySoftware() const;
  // "privacy" or "terms": opens the configured page through the action `from` sees; an address
  // that does not parse does nothing.
  Q_INVOKABLE void openLegalDocument(const QString& which, QObject* from) const;

  Q_INVOKABLE bool openSupportMail(const QString& link, QObject* from) const;
  // The desktop's fixed-pitch face at `points` (the design kit's size unit), for the notices'
  // library names and preformatted blocks.
  Q_INVOKABLE QFont monospacedFont(double points) const;
  // Replaces the clipboard's text with `text`.
  Q_INVOKABLE void copyText(const QString& text) const;

  // Tests only: the workspace asked for the mail handler (null: the desktop's).
  static void setWorkspaceForTesting(std::shared_ptr<platform::IWorkspace> workspace);
};

}  // namespace vorla::app
