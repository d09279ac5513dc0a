#pragma once
// The "Vodora & Devozovu", devices and access activity pages as QML sees them (singleton
// SecurityPages): each rule of security_page_rules over the states the view models hand to QML
// (their `uiState`, `pinStatus` and `changes` maps, read back into the shared core's types), and
// the pages' calls on the shared core, one each, every one from a fresh Inject(). Main thread.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "shared/sharedviewmodel/settings/access_changes.hpp"
#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/trusted_devices_shared_view_model.hpp"

namespace vorla::app {

// The states back from their QML maps (a map that is none of them reads as the default state).
sharedviewmodel::TrustedDevicesUiState trustedDevicesStateFromQml(const QVariantMap& map);
sharedviewmodel::CloudSyncUiState cloudSyncStateFromQml(const QVariantMap& map);
sharedviewmodel::AccessChanges accessChangesFromQml(const QVariantMap& map);

// One page call by name ("refreshDevices", "refreshPinStatus", "refreshRequests",
// "refreshInvitations", "refreshMembers", "changePin", "openDevices", "openActivity",
// "openRunner", "performPrimaryAction", "revoke" with the device id, "signOutOtherDevices",
// "dismissError", "confirmCancel", "keepInvite").
using SecurityPageCall = std::function<void(const QString& call, const QString& argument)>;

class SecurityPages : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit SecurityPages(QObject* parent = nullptr);

  // The status header: {icon, tint, title, message, detail (or null), isLoading, button ("none",
  // "prominent", "text"), buttonTitle}.
  Q_INVOKABLE QVariantMap header(const QVariantMap& cloudSync) const;
  // The PIN card's {title, message} for a PinSettingState name.
  Q_INVOKABLE QVariantMap pinCard(const QString& state) const;
  // The security card: {devicesSummary, activitySummary, showsActivityDot, showsPinRow,
  // pinAction, showsPinCard, pinState}.
  Q_INVOKABLE QVariantMap security(const QVariantMap& devices, const QVariant& pinStatus,
                                   const QVariantMap& changes) const;
  // The devices page: {kind ("Loading", "Content", "Error"), message, busy, showsSignOut,
  // isSigningOutOthers, signOutDisabled, rows: [{deviceId, shortName, subtitle (or null), icon,
  // tint, isThisDevice, offersRemoval, accessory ("spinner", "menu", "none"), optionsLabel}]}.
  Q_INVOKABLE QVariantMap devices(const QVariantMap& devices) const;
  Q_INVOKABLE QString removeTitle(const QVariant& shortName) const;
  // The activity page's entries, newest first: [{id, text, subtitle (or null), unseen, icon, tint}].
  Q_INVOKABLE QVariantList activity(const QVariantMap& changes) const;

  // The page's calls: the refreshes on appearing (all five) and on the scene turning active
  // (the family's three), in their order; the rest one each.
  Q_INVOKABLE void refreshAll() const;
  Q_INVOKABLE void refreshFamily() const;
  Q_INVOKABLE void call(const QString& name, const QString& argument = QString()) const;

  // Tests only: the calls go to `calls` instead of the shared core (none: the shared core).
  static void setCallsForTesting(SecurityPageCall calls);
};

}  // namespace vorla::app
