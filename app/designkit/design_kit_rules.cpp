/*
 * Computes the sizes, hit areas, theme copies and spoken texts of the design kit as plain
 * functions, then exposes them to QML through DesignKit. The free functions keep no state between
 * calls and work on typed values; the DesignKit methods first turn QML's integers and variants
 * into those types, with null or undefined becoming an empty optional or a null result. Theme
 * functions take their theme by value, so the caller's theme stays as it was.
 */
#include "app/designkit/design_kit_rules.hpp"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "app/designkit/app_theme.hpp"
#include "app/designkit/design_colors.hpp"
#include "app/designkit/qml_variants.hpp"
#include "platform/qt/color_scheme.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {
namespace {

std::optional<QString> optionalText(const QVariant& value) {
  if (isAbsent(value)) return std::nullopt;
  return value.toString();
}

}  // namespace

CircularButtonMetrics circularButtonMetrics(CircularButtonSize size, double scale) {
  if (size == CircularButtonSize::Large) return {24 * scale, 56, 56};
  // The cap keeps the drawn circle within the clickable one: at scale 1 it is 36, while at 1.5 the
  // product 54 is cut to 44. Only the icon goes on growing.
  return {20 * scale, std::min(36 * scale, 44.0), 44};
}

bool circleContains(const QRectF& bounds, QPointF point) {
  const double radius = std::min(bounds.width(), bounds.height()) / 2;
  const QPointF centre = bounds.center();
  const double dx = point.x() - centre.x();
  const double dy = point.y() - centre.y();
  // Comparing squares avoids a square root. In a 44 by 44 box the radius is 22: the point (3, 3)
  // is 19 away on both axes, and 722 exceeds 484, so the corner is outside. In an oblong box the
  // shorter side sets the radius.
  return dx * dx + dy * dy <= radius * radius;
}

GlassLayers glassLayers(bool windowActive, bool hasTint) {
  // At most one of the two layers is on, so the tint is never applied twice; without a tint both
  // are off.
  return GlassLayers{.flatTintBelow = !windowActive && hasTint, .tintedGlass = windowActive && hasTint};
}

QRectF overhangingRect(const QRectF& bounds, double minHeight, bool belowOnly) {
  const double extra = minHeight - bounds.height();
  if (extra <= 0) return bounds;
  QRectF grown = bounds;
  grown.setHeight(bounds.height() + extra);
  // setHeight moved only the bottom edge. For a top of 0, a height of 20 and a minHeight of 44,
  // extra is 24, and moving the top to −12 puts the bottom at 32.
  if (!belowOnly) grown.moveTop(bounds.top() - extra / 2);
  return grown;
}

double clampedFraction(double fraction) {
  // Written as a negation so that NaN, for which every comparison is false, also gives 0.
  if (!(fraction > 0)) return 0;
  if (fraction > 1) return 1;
  return fraction;
}

QString spokenSentences(const QStringList& parts) {
  QString told;
  for (const QString& part : parts) {
    const QString text = part.trimmed();
    // Blank parts are skipped before any separator is added, so they leave no stray stop or double
    // space.
    if (text.isEmpty()) continue;
    // "Saved" followed by "Close it" becomes "Saved. Close it", while a text ending in ?" has its
    // quote stepped over, the question mark found and only a space added. The last part gets no
    // stop of its own.
    if (!told.isEmpty()) {
      // The last character that is not a closing quote or bracket ends the sentence (or a clause)
      // or not.
      qsizetype at = told.size() - 1;
      static const QString closers = QStringLiteral("\"')]\u201D\u2019");
      while (at > 0 && closers.contains(told.at(at))) --at;
      static const QString stops = QStringLiteral(".?!\u2026:;,");
      if (!stops.contains(told.at(at))) told += QLatin1Char('.');
      told += QLatin1Char(' ');
    }
    told += text;
  }
  return told;
}

QString spokenToggleTitle(const QString& title, const std::optional<QString>& suffixPrefix,
                          const std::optional<QString>& suffix) {
  QStringList parts{title};
  if (suffixPrefix) parts << *suffixPrefix;
  if (suffix) parts << *suffix;
  return parts.join(QLatin1Char(' '));
}

lumar::ui::LumarTheme prominentButtonTheme(lumar::ui::LumarTheme theme) {
  theme.layout.controlMinHeight = 26;
  return theme;
}

lumar::ui::LumarTheme secondaryButtonTheme(lumar::ui::LumarTheme theme, const std::optional<QColor>& tint, bool isCompact,
                                           double scale) {
  theme.layout.controlMinHeight = 34;
  if (tint) {
    // Both palettes get the same tint, so the button keeps it whichever appearance is shown.
    for (lumar::ui::LumarPalette* palette : {&theme.light, &theme.dark}) {
      palette->actionText = *tint;
      palette->accent = *tint;
    }
  }
  // The scale matters only here; a regular button keeps the fonts and icon size of the theme
  // passed in.
  if (isCompact) {
    theme.typography.headline = figtreeFont("Figtree-SemiBold", 12 * scale);
    theme.layout.icon = 16 * scale;
    theme.layout.large = 12;
    theme.layout.small = 0;
  }
  return theme;
}

lumar::ui::LumarTheme textButtonTheme(lumar::ui::LumarTheme theme, const QFont& font, bool isDestructive) {
  theme.typography.title3 = font;
  theme.layout.controlMinHeight = 34;
  if (isDestructive) {
    // The asset is a light/dark pair, so each palette takes its own side, unlike the single tint
    // of the secondary button.
    const NamedColor error = DesignColors::asset("errorColor");
    theme.light.actionText = error.light;
    theme.dark.actionText = error.dark;
  }
  return theme;
}

lumar::ui::LumarTheme sectionHeaderTheme(lumar::ui::LumarTheme theme, const QFont& titleFont, const QFont& subtitleFont,
                                         double topPadding) {
  theme.typography.title3 = titleFont;
  theme.typography.subheadline = subtitleFont;
  theme.layout.medium = topPadding;
  return theme;
}

QVariantMap DesignKit::circularButtonMetrics(int size, double scale) const {
  const CircularButtonMetrics metrics =
      vorla::app::circularButtonMetrics(size == 1 ? CircularButtonSize::Large : CircularButtonSize::Regular, scale);
  return {{QStringLiteral("icon"), metrics.icon},
          {QStringLiteral("circle"), metrics.circle},
          {QStringLiteral("clickable"), metrics.clickable}};
}

bool DesignKit::flatTintBelow(bool windowActive, bool hasTint) const { return glassLayers(windowActive, hasTint).flatTintBelow; }

bool DesignKit::tintedGlass(bool windowActive, bool hasTint) const { return glassLayers(windowActive, hasTint).tintedGlass; }

QVariant DesignKit::clampedFraction(const QVariant& fraction) const {
  if (isAbsent(fraction)) return QVariant::fromValue(nullptr);
  bool ok = false;
  const double value = fraction.toDouble(&ok);
  // NaN has to be caught here, since the free function would turn it into 0 and a missing measure
  // would look like no progress.
  if (!ok || std::isnan(value)) return QVariant::fromValue(nullptr);
  return vorla::app::clampedFraction(value);
}

QString DesignKit::sentences(const QVariantList& parts) const {
  QStringList texts;
  for (const QVariant& part : parts) {
    if (const std::optional<QString> text = optionalText(part)) texts << *text;
  }
  return spokenSentences(texts);
}

QString DesignKit::spokenToggleTitle(const QString& title, const QVariant& suffixPrefix, const QVariant& suffix) const {
  return vorla::app::spokenToggleTitle(title, optionalText(suffixPrefix), optionalText(suffix));
}

lumar::ui::LumarTheme DesignKit::prominentButtonTheme(const lumar::ui::LumarTheme& theme) const {
  return vorla::app::prominentButtonTheme(theme);
}

lumar::ui::LumarTheme DesignKit::secondaryButtonTheme(const lumar::ui::LumarTheme& theme, const QVariant& tint, bool isCompact,
                                                      double scale) const {
  std::optional<QColor> colour;
  if (!isAbsent(tint)) {
    // QML may pass a colour as text or as a colour value. Whatever gives no valid colour leaves
    // the optional empty, and the theme keeps its own action and accent colours.
    const QColor value = tint.metaType() == QMetaType::fromType<QString>() ? QColor::fromString(tint.toString()) : tint.value<QColor>();
    if (value.isValid()) colour = value;
  }
  return vorla::app::secondaryButtonTheme(theme, colour, isCompact, scale);
}

lumar::ui::LumarTheme DesignKit::textButtonTheme(const lumar::ui::LumarTheme& theme, const QFont& font,
                                                 bool isDestructive) const {
  return vorla::app::textButtonTheme(theme, font, isDestructive);
}

lumar::ui::LumarTheme DesignKit::sectionHeaderTheme(const lumar::ui::LumarTheme& theme, const QFont& titleFont,
                                                    const QFont& subtitleFont, double topPadding) const {
  return vorla::app::sectionHeaderTheme(theme, titleFont, subtitleFont, topPadding);
}

QFont DesignKit::font(const QString& faceName, double points) const { return figtreeFont(faceName.toStdString(), points); }

QString DesignKit::localized(const QString& english) const {
  const QByteArray key = english.toUtf8();
  return platform::localized(key.constData(), english);
}

QString DesignKit::localized(const QString& key, const QString& english) const {
  const QByteArray utf8 = key.toUtf8();
  return platform::localized(utf8.constData(), english);
}

QColor DesignKit::withOpacity(const QColor& color, double opacity) const {
  QColor result = color;
  // Multiplying keeps existing transparency: a colour with alpha 0.5 at opacity 0.4 ends at 0.2.
  result.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return result;
}

}  // namespace vorla::app
