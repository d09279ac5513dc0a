#pragma once
// Desktop settings for tests: values set here are reported as the portal would report them.

#include <QHash>
#include <QPair>
#include <QSet>

#include "platform/qt/desktop_settings.hpp"

namespace platform::uitest {

class FakeDesktopSettings final : public IDesktopSettings {
  Q_OBJECT
 public:
  using IDesktopSettings::IDesktopSettings;

  // Reports the value to whoever watches it, now and on every later set (as a portal does).
  void set(const QString& group, const QString& key, const QVariant& value) {
    values_.insert({group, key}, value);
    if (watched_.contains({group, key})) Q_EMIT settingChanged(group, key, value);
  }
  void watch(const QString& group, const QString& key) override {
    watched_.insert({group, key});
    if (auto it = values_.constFind({group, key}); it != values_.constEnd()) Q_EMIT settingChanged(group, key, *it);
  }

  // The portal's own settings for the scheme ("color-scheme": 1 dark, 2 light, 0 none) and motion.
  void setColorSchemePreference(uint preference) {
    set(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), preference);
  }
  void setAnimationsEnabled(bool enabled) {
    set(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), enabled);
  }

 private:
  QHash<QPair<QString, QString>, QVariant> values_;
  QSet<QPair<QString, QString>> watched_;
};

}  // namespace platform::uitest
