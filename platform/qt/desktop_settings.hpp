#pragma once
// Settings of the desktop the application runs on (appearance, accessibility), read through
// the desktop portal's Settings interface over D-Bus. Tests use FakeDesktopSettings
// (platform/qt/testing).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

namespace platform {

class IDesktopSettings : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Asks for `key` of `group` (a portal namespace such as "org.freedesktop.appearance"): its
  // value comes as settingChanged, at once or once the desktop answers, and again on every
  // change. Nothing comes while the desktop has no such setting. Main thread.
  virtual void watch(const QString& group, const QString& key) = 0;

 Q_SIGNALS:
  void settingChanged(const QString& group, const QString& key, const QVariant& value);
};

// The portal's "org.freedesktop.portal.Settings" at "org.freedesktop.portal.Desktop"
// "/org/freedesktop/portal/desktop". Reads never block: each is an asynchronous call whose
// reply is reported when it comes (an error reply, such as no portal or an unknown key,
// reports nothing). Every SettingChanged of the portal is reported, watched or not.
class PortalDesktopSettings final : public IDesktopSettings {
  Q_OBJECT
 public:
  explicit PortalDesktopSettings(QDBusConnection connection, QObject* parent = nullptr);
  // Over the session bus; without one it never reports anything.
  static std::unique_ptr<PortalDesktopSettings> onSessionBus();

  void watch(const QString& group, const QString& key) override;

 private Q_SLOTS:
  void onSettingChanged(const QDBusMessage& message);

 private:
  QDBusConnection connection_;
};

}  // namespace platform
