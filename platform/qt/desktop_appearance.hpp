#pragma once
// The desktop's colour scheme and reduce-motion setting. From the desktop settings
// ("org.freedesktop.appearance" "color-scheme": 1 dark, 2 light, anything else no preference;
// "org.gnome.desktop.interface" "enable-animations": false means reduce motion), following
// their changes. Without an answer (no portal, no preference, no such key) the scheme is the
// application palette's: dark when its window colour is dark; and motion stays on.
// platform/qt/quick's followDesktopAppearance makes these the environment's defaults.

#include <QObject>
#include <QVariant>

#include <optional>

#include "platform/qt/color_scheme.hpp"
#include "platform/qt/desktop_settings.hpp"

namespace platform {

class DesktopAppearance : public QObject {
  Q_OBJECT
 public:
  // `settings` may be null (no desktop settings at all); it is not owned and must outlive this.
  explicit DesktopAppearance(IDesktopSettings* settings, QObject* parent = nullptr);

  ColorScheme colorScheme() const;
  bool reduceMotion() const { return reduceMotion_; }

 Q_SIGNALS:
  void colorSchemeChanged();
  void reduceMotionChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onSettingChanged(const QString& group, const QString& key, const QVariant& value);
  void update(std::optional<ColorScheme> portalScheme, bool reduceMotion);

  std::optional<ColorScheme> portalScheme_;
  ColorScheme paletteScheme_ = ColorScheme::Light;
  bool reduceMotion_ = false;
};

// The scheme a palette's window colour suggests: dark below half lightness.
ColorScheme colorSchemeOfApplicationPalette();

}  // namespace platform
