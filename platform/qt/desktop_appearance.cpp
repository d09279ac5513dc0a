/*
 * Holds two candidate schemes, the desktop's optional answer and the palette's, and lets the first
 * win while it has a value. Desktop answers arrive through settingChanged, palette changes through
 * an event filter on the application. Both paths compare the effective scheme before and after, so
 * a signal means that the result has really changed.
 */
#include "platform/qt/desktop_appearance.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace platform {
namespace {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimations = QStringLiteral("enable-animations");

}  // namespace

ColorScheme colorSchemeOfApplicationPalette() {
  // A process without a GUI application has no palette to ask, so it counts as light.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return ColorScheme::Light;
  // Lightness runs from 0 to 255: a window colour of 32, 32, 32 has lightness 32 and is dark,
  // while exactly 128 is light.
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? ColorScheme::Dark : ColorScheme::Light;
}

DesktopAppearance::DesktopAppearance(IDesktopSettings* settings, QObject* parent)
    : QObject(parent), paletteScheme_(colorSchemeOfApplicationPalette()) {
  // Installed before the null check below, so the palette is followed even without desktop
  // settings.
  if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
  if (settings == nullptr) return;
  // Connected before watch(), which may answer at once.
  connect(settings, &IDesktopSettings::settingChanged, this, &DesktopAppearance::onSettingChanged);
  settings->watch(kAppearance, kColorScheme);
  settings->watch(kGnomeInterface, kEnableAnimations);
}

ColorScheme DesktopAppearance::colorScheme() const { return portalScheme_.value_or(paletteScheme_); }

void DesktopAppearance::onSettingChanged(const QString& group, const QString& key, const QVariant& value) {
  if (group == kAppearance && key == kColorScheme) {
    bool isNumber = false;
    const uint preference = value.toUInt(&isNumber);
    // Stays empty for 0, 3 or a value that isn't a number, which hands the choice back to the
    // palette.
    std::optional<ColorScheme> scheme;
    if (isNumber && preference == 1) scheme = ColorScheme::Dark;
    if (isNumber && preference == 2) scheme = ColorScheme::Light;
    update(scheme, reduceMotion_);
  } else if (group == kGnomeInterface && key == kEnableAnimations) {
    // Only a real boolean counts: a malformed value leaves motion on.
    const bool animationsOff = value.metaType() == QMetaType::fromType<bool>() && !value.toBool();
    update(portalScheme_, animationsOff);
  }
}

void DesktopAppearance::update(std::optional<ColorScheme> portalScheme, bool reduceMotion) {
  const ColorScheme before = colorScheme();
  portalScheme_ = portalScheme;
  const bool reduceMotionChanges = reduceMotion != reduceMotion_;
  reduceMotion_ = reduceMotion;
  // Both fields are stored before either signal, so a slot reads the new state of both. An answer
  // of dark over a dark palette emits nothing.
  if (colorScheme() != before) Q_EMIT colorSchemeChanged();
  if (reduceMotionChanges) Q_EMIT reduceMotionChanged();
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()) {
    const ColorScheme before = colorScheme();
    // Updated even while the desktop's answer hides it, so the fallback is current if that answer
    // goes away.
    paletteScheme_ = colorSchemeOfApplicationPalette();
    if (colorScheme() != before) Q_EMIT colorSchemeChanged();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace platform
