/*
 * Exports a small settings object on a private session bus and checks what PortalDesktopSettings
 * reports for it: the first value of a watched key, then a later change. Service and client are
 * two connections to one bus, so replies and signals arrive only while Qt's loop runs, and the
 * test waits for them with waitUntil. The last test hands over a connection that could not be
 * opened and expects no report. PortalSettingsAdaptor is a Q_OBJECT declared in a .cpp, hence the
 * .moc include at the end.
 */
#include "platform/qt/desktop_settings.hpp"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>

#include "platform/qt/testing/private_session_bus.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::desktop_settings_test {
namespace {

// The portal's side on a private bus: the appearance keys and an error for anything else.
class PortalSettingsAdaptor : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  explicit PortalSettingsAdaptor(QDBusConnection connection) : connection_(std::move(connection)) {}
  uint colorScheme = 1;

 public Q_SLOTS:
  // As the portal answers Read: the value inside one more variant.
  QDBusVariant Read(const QString& group, const QString& key, const QDBusMessage& message) {
    if (group == "org.freedesktop.appearance" && key == "color-scheme") {
      return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
    }
    // Tells Qt to send no reply of its own for this call: the error sent below is the one answer,
    // and the empty variant returned is dropped.
    message.setDelayedReply(true);
    connection_.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found"));
    return {};
  }

 Q_SIGNALS:
  void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  QDBusConnection connection_;
};

TEST(PortalDesktopSettings, ReadsThroughThePortalAndFollowsItsChanges) {
  uitest::PrivateSessionBus bus;
  if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
  QDBusConnection service = bus.connect("portal-service");
  PortalSettingsAdaptor portal(service);
  // The object is exported before the name is taken, so a client that finds the name finds the
  // object too.
  ASSERT_TRUE(service.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
  ASSERT_TRUE(service.registerService("org.freedesktop.portal.Desktop"));

  PortalDesktopSettings settings(bus.connect("portal-client"));
  QSignalSpy reported(&settings, &IDesktopSettings::settingChanged);
  // An unknown key answers with an error, reported as nothing; replies come in call order.
  settings.watch("org.gnome.desktop.interface", "enable-animations");
  settings.watch("org.freedesktop.appearance", "color-scheme");
  ASSERT_TRUE(uitest::waitUntil([&] { return reported.count() >= 1; }));
  // The failing key was asked first, so its error has been handled by now; a count of exactly 1
  // shows that it gave no report.
  ASSERT_EQ(reported.count(), 1);
  EXPECT_EQ(reported[0][1].toString(), "color-scheme");
  EXPECT_EQ(reported[0][2], QVariant(1u));  // unwrapped to the number

  // ExportAllSignals sends this emit out on the bus. The number sits in one variant here, in two
  // in Read's answer, and is reported as a plain uint both times.
  Q_EMIT portal.SettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(2u));
  ASSERT_TRUE(uitest::waitUntil([&] { return reported.count() >= 2; }));
  EXPECT_EQ(reported[1][0].toString(), "org.freedesktop.appearance");
  EXPECT_EQ(reported[1][2], QVariant(2u));
}

TEST(PortalDesktopSettings, WithoutABusNothingIsReported) {
  PortalDesktopSettings settings(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "no-bus"));
  QSignalSpy reported(&settings, &IDesktopSettings::settingChanged);
  settings.watch("org.freedesktop.appearance", "color-scheme");
  EXPECT_EQ(reported.count(), 0);
  // Qt keeps a connection under its name for the whole process until it is dropped by that name.
  QDBusConnection::disconnectFromBus("no-bus");
}

}  // namespace
}  // namespace platform::desktop_settings_test

#include "desktop_settings_test.moc"
