#pragma once
// What the forced update screen (AppUpdateView.qml) shows and does over the app's updater: its
// texts (string-table keys with English defaults), whether the updater can act, the button's
// spoken hint, the download note, and the button itself: the updater's install-or-check while it
// can act, else the product web site through the environment's open-URL action, whose answer
// decides `openFailed`.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string_view>

#include "app/shell/mac_updater.hpp"

namespace vorla::app {

// A pending update, or none and the updater able to check.
bool updaterCanAct(std::optional<MacPendingUpdate> pending, bool canCheckForUpdates);

// The button's hint: relaunch for a ready update, check for a found one or none with a check,
// else the web site's download hint naming `host`.
QString appUpdateHint(std::optional<MacPendingUpdate> pending, bool canCheckForUpdates, const QString& host);

// "https://" + `host` with no path, or none when that is not a web address with a host.
std::optional<QString> webSiteHomeAddress(std::string_view host);

// The product web site's home page, built from the configured host the first time it is asked
// for and kept for the life of the process.
const std::optional<QString>& productWebSiteAddress();

class AppUpdateState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The updater the screen follows; none: it cannot act.
  Q_PROPERTY(vorla::app::MacUpdater* updater READ updater WRITE setUpdater NOTIFY updaterChanged)
  // The last attempt to open the web site failed or was refused.
  Q_PROPERTY(bool openFailed READ openFailed NOTIFY openFailedChanged)
  Q_PROPERTY(bool canAct READ canAct NOTIFY stateChanged)
  Q_PROPERTY(bool showsNote READ showsNote NOTIFY stateChanged)
  Q_PROPERTY(QString hint READ hint NOTIFY stateChanged)
  Q_PROPERTY(QString headline READ headline CONSTANT)
  Q_PROPERTY(QString description READ description CONSTANT)
  Q_PROPERTY(QString note READ note CONSTANT)
  Q_PROPERTY(QString actionTitle READ actionTitle CONSTANT)

 public:
  explicit AppUpdateState(QObject* parent = nullptr);

  MacUpdater* updater() const { return updater_; }
  void setUpdater(MacUpdater* updater);
  bool openFailed() const { return openFailed_; }
  bool canAct() const;
  bool showsNote() const { return !canAct() || openFailed_; }
  QString hint() const;
  QString headline() const;
  QString description() const;
  QString note() const;
  QString actionTitle() const;

  // The button: the updater's checkForUpdatesOrRelaunch while it can act; otherwise the web
  // site's address to the open-URL action `from` sees, `openFailed` becoming the opposite of its
  // answer (true at once when the address cannot be formed).
  Q_INVOKABLE void update(QObject* from);

 Q_SIGNALS:
  void updaterChanged();
  void openFailedChanged();
  void stateChanged();

 private:
  void setOpenFailed(bool failed);

  QPointer<MacUpdater> updater_;
  bool openFailed_ = false;
};

}  // namespace vorla::app
