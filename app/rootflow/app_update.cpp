/*
 * Picks one of two ways to get a newer build. The pure functions at the top decide whether the
 * updater can act, which hint fits and what web address the host gives, and AppUpdateState feeds
 * them the live values of its updater. The updater's signals are passed on as stateChanged, on
 * which canAct, showsNote and hint are read again. A button press goes to the updater while it can
 * act and otherwise opens the site, the outcome landing in openFailed_.
 */
#include "app/rootflow/app_update.hpp"

#include <QUrl>

#include "app/links/quick/link_opening.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "shared/model/web_site.hpp"

namespace vorla::app {
namespace {

// The length is passed along because a view's data need not end in a zero byte.
QString siteHost() { return QString::fromUtf8(model::WEB_SITE_HOST.data(), static_cast<qsizetype>(model::WEB_SITE_HOST.size())); }

}  // namespace

bool updaterCanAct(std::optional<MacPendingUpdate> pending, bool canCheckForUpdates) {
  return pending.has_value() || canCheckForUpdates;
}

QString appUpdateHint(std::optional<MacPendingUpdate> pending, bool canCheckForUpdates, const QString& host) {
  // Must come before the updaterCanAct test, which is true for a ready update as well and would
  // give it the hint about checking. An empty pending compares unequal to ready and falls through.
  if (pending == MacPendingUpdate::ready) {
    return platform::localized("appUpdate.action.hint.macRelaunch", QStringLiteral("Relaunches Vorla on the new version"));
  }
  if (updaterCanAct(pending, canCheckForUpdates)) {
    return platform::localized("appUpdate.action.hint.mac", QStringLiteral("Checks for a new version of Vorla"));
  }
  // The host replaces %1 after the lookup, so a translated text has to keep that marker.
  return platform::localized("appUpdate.action.hint.macDownload",
                             QStringLiteral("Opens %1, where you can download the latest version"))
      .arg(host);
}

std::optional<QString> webSiteHomeAddress(std::string_view host) {
  // StrictMode makes a malformed host fail isValid below, where the tolerant default would try to
  // repair it.
  const QUrl url(QStringLiteral("https://") + QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())),
                 QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment() ||
      !url.userInfo().isEmpty()) {
    return std::nullopt;
  }
  return url.toString(QUrl::FullyEncoded);
}

const std::optional<QString>& productWebSiteAddress() {
  // A failed result is kept as well, so a host that is no web address fails on every later call
  // without being parsed again.
  static const std::optional<QString> address = webSiteHomeAddress(model::WEB_SITE_HOST);
  return address;
}

AppUpdateState::AppUpdateState(QObject* parent) : QObject(parent) {}

void AppUpdateState::setUpdater(MacUpdater* updater) {
  if (updater_ == updater) return;
  // Drops all three connections to the old updater, so it can no longer trigger stateChanged here.
  if (updater_) disconnect(updater_, nullptr, this, nullptr);
  updater_ = updater;
  if (updater_) {
    connect(updater_, &MacUpdater::pendingUpdateChanged, this, &AppUpdateState::stateChanged);
    connect(updater_, &MacUpdater::canCheckForUpdatesChanged, this, &AppUpdateState::stateChanged);
    // QPointer is already null when destroyed is emitted, so readers woken by this find no updater
    // and switch to the web site texts.
    connect(updater_, &QObject::destroyed, this, &AppUpdateState::stateChanged);
  }
  Q_EMIT updaterChanged();
  Q_EMIT stateChanged();
}

bool AppUpdateState::canAct() const {
  return updater_ && updaterCanAct(updater_->pendingUpdate(), updater_->canCheckForUpdates());
}

QString AppUpdateState::hint() const {
  return updater_ ? appUpdateHint(updater_->pendingUpdate(), updater_->canCheckForUpdates(), siteHost())
                  : appUpdateHint(std::nullopt, false, siteHost());
}

QString AppUpdateState::headline() const {
  return platform::localized("appUpdate.headline", QStringLiteral("Update Vorla"));
}

QString AppUpdateState::description() const {
  return platform::localized(
      "appUpdate.description",
      QString::fromUtf8("This version of Vorla is too old for your family\u2019s host. Update to keep chatting. "
                        "Your conversations are kept."));
}

QString AppUpdateState::note() const {
  return platform::localized("appUpdate.download.mac",
                             QStringLiteral("Download the latest version of Vorla from %1 and install it, then open Vorla again."))
      .arg(siteHost());
}

QString AppUpdateState::actionTitle() const {
  return platform::localized("appUpdate.action", QStringLiteral("Update Vorla"));
}

void AppUpdateState::update(QObject* from) {
  if (canAct()) {
    // canAct is false without an updater, so the pointer is set here. openFailed_ keeps its value
    // on this path.
    updater_->checkForUpdatesOrRelaunch();
    return;
  }
  const std::optional<QString>& address = productWebSiteAddress();
  if (!address) {
    setOpenFailed(true);
    return;
  }
  // A null `from` counts as a refusal, and openUrlIn is then not called.
  const bool accepted = platform::runGuarded([&] { return from != nullptr && openUrlIn(from, *address, UnopenedLink::CallerTells); }, false);
  setOpenFailed(!accepted);
}

void AppUpdateState::setOpenFailed(bool failed) {
  if (openFailed_ == failed) return;
  openFailed_ = failed;
  Q_EMIT openFailedChanged();
  // showsNote depends on openFailed_ but is announced by stateChanged, so both signals are needed.
  Q_EMIT stateChanged();
}

}  // namespace vorla::app
