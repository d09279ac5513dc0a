/*
 * Brings two D-Bus sources together in one settingChanged signal with a plain value. The
 * constructor subscribes to the portal's change broadcasts, and watch() adds a single asynchronous
 * Read for the current value. Both paths strip the variant wrapping first, so receivers needn't
 * know which one delivered.
 */
#include "platform/qt/desktop_settings.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The portal's Read wraps the value in one more variant than SettingChanged does (older
// portals even more): unwrap every layer.
QVariant unwrap(QVariant value) {
  // A uint inside two variants takes two passes; a plain value comes back as it is. The bound of
  // eight keeps the loop finite.
  for (int depth = 0; depth < 8 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

}  // namespace

PortalDesktopSettings::PortalDesktopSettings(QDBusConnection connection, QObject* parent)
    : IDesktopSettings(parent), connection_(std::move(connection)) {
  if (connection_.isConnected()) {
    // The whole message: a slot typed (QString, QString, QDBusVariant) is refused by QtDBus 6.4.
    connection_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(onSettingChanged(QDBusMessage)));
  }
}

std::unique_ptr<PortalDesktopSettings> PortalDesktopSettings::onSessionBus() {
  return std::make_unique<PortalDesktopSettings>(QDBusConnection::sessionBus());
}

void PortalDesktopSettings::watch(const QString& group, const QString& key) {
  if (!connection_.isConnected()) return;
  QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  read << group << key;
  // As a child of this object, a call still pending is dropped when the object is destroyed.
  auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(read), this);
  // Group and key are copied into the lambda because the reply carries only the value and the
  // caller's strings may be gone by then.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher* call) {
    // Deleted later because the watcher is still emitting this very signal.
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    Q_EMIT settingChanged(group, key, unwrap(reply.arguments().constFirst()));
  });
}

void PortalDesktopSettings::onSettingChanged(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  // The slot takes the raw message, so the argument count has to be checked before indexing.
  if (arguments.size() != 3) return;
  Q_EMIT settingChanged(arguments[0].toString(), arguments[1].toString(), unwrap(arguments[2]));
}

}  // namespace platform
