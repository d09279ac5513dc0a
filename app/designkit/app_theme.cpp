/*
 * Builds the kit's theme from the palette, the Figtree faces and a text scale, and keeps the
 * current result for QML. The free functions compute everything from the scale they are given,
 * except the appTheme overload that reads the shared one. AppTheme stores both themes, builds them
 * on construction and again whenever the shared scale changes, then emits themeChanged so that
 * bindings read the new values.
 */
#include "app/designkit/app_theme.hpp"

#include <QQmlEngine>

#include <array>
#include <string>

#include "app/designkit/design_colors.hpp"
#include "app/resources/app_assets.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/qt/fonts.hpp"

namespace vorla::app {
namespace {

struct FigtreeFace {
  std::string_view name;
  QFont::Weight weight;
};

constexpr std::array<FigtreeFace, 6> kFaces{{
    {"Figtree-Regular", QFont::Normal},
    {"Figtree-Medium", QFont::Medium},
    {"Figtree-SemiBold", QFont::DemiBold},
    {"Figtree-Bold", QFont::Bold},
    {"Figtree-ExtraBold", QFont::ExtraBold},
    {"Figtree-Black", QFont::Black},
}};

lumar::ui::LumarIconLookup appIconLookup() {
  static const lumar::ui::LumarIconLookup lookup(
      [](const QString& iconName) { return QUrl(QStringLiteral("image://icon/") + iconName); });
  return lookup;
}

}  // namespace

QFont figtreeFont(std::string_view faceName, double points) {
  ensureFigtreeFontsRegistered();
  QFont font;
  // The length is passed explicitly because a string_view need not end in a null character.
  font.setFamilies({QString::fromUtf8(kFigtreeFamily.data(), static_cast<qsizetype>(kFigtreeFamily.size()))});
  // This weight stays when no entry of kFaces matches the name.
  font.setWeight(QFont::Normal);
  for (const FigtreeFace& face : kFaces) {
    if (face.name == faceName) font.setWeight(face.weight);
  }
  platform::setDesignSize(font, points);
  return font;
}

lumar::ui::LumarTypography appTypography(double s) {
  return lumar::ui::LumarTypography{
      .title = figtreeFont("Figtree-SemiBold", 28 * s),
      .title2 = figtreeFont("Figtree-SemiBold", 22 * s),
      .title3 = figtreeFont("Figtree-SemiBold", 20 * s),
      .headline = figtreeFont("Figtree-SemiBold", 17 * s),
      .headlineBold = figtreeFont("Figtree-Bold", 17 * s),
      .body = figtreeFont("Figtree-Regular", 17 * s),
      .subheadline = figtreeFont("Figtree-Regular", 15 * s),
      .subheadlineBold = figtreeFont("Figtree-Bold", 15 * s),
      .flowDescription = figtreeFont("Figtree-Medium", 15.5 * s),
      .footnote = figtreeFont("Figtree-Regular", 13 * s),
      .caption = figtreeFont("Figtree-Regular", 12 * s),
      .digit = figtreeFont("Figtree-Bold", 36 * s),
  };
}

// Only the three icon sizes follow the scale: at 1.5 the icon grows from 20 to 30, while
// controlMinHeight stays 44.
lumar::ui::LumarLayout appLayout(double s) {
  return lumar::ui::LumarLayout{
      .extraSmall = 4,
      .small = 8,
      .medium = 12,
      .large = 14,
      .page = 16,
      .section = 28,
      .cornerRadius = 16,
      .controlMinHeight = 44,
      .iconSmall = 16 * s,
      .icon = 20 * s,
      .iconLarge = 24 * s,
      .heroBox = 64,
      .heroIcon = 32,
      .otpWidth = 48,
      .otpHeight = 72,
      .contentMaxWidth = 640,
      .borderWidth = 1,
      .focusBorderWidth = 2,
      .shadowRadius = 4,
      .shadowYOffset = 2,
      .disabledOpacity = 0.6,
  };
}

lumar::ui::LumarTheme appTheme(double scale) {
  // Starting from the kit's default keeps its values for any theme field not assigned below.
  lumar::ui::LumarTheme theme = lumar::ui::LumarTheme::defaultTheme();
  theme.light = DesignColors::named(platform::ColorScheme::Light);
  theme.dark = DesignColors::named(platform::ColorScheme::Dark);
  theme.icon = appIconLookup();
  theme.typography = appTypography(scale);
  theme.layout = appLayout(scale);
  return theme;
}

lumar::ui::LumarTheme appTheme() { return appTheme(MacTextSize::shared().scale()); }

lumar::ui::LumarTheme macWindowTheme(double scale) {
  lumar::ui::LumarTheme theme = appTheme(scale);
  // Replaces the fixed 48 and 72 of appLayout; at 1.25 the boxes are 60 by 90.
  theme.layout.otpWidth = 48 * scale;
  theme.layout.otpHeight = 72 * scale;
  return theme;
}

QFont macWindowFont(double scale) { return figtreeFont("Figtree-Regular", 17 * scale); }

AppTheme::AppTheme() {
  // Runs before the connection so the getters have a complete theme from the start.
  rebuild();
  QObject::connect(&MacTextSize::shared(), &MacTextSize::scaleChanged, this, &AppTheme::rebuild);
}

AppTheme* AppTheme::create(QQmlEngine* engine, QJSEngine*) {
  installAppIconProvider(*engine);
  return new AppTheme();
}

void AppTheme::rebuild() {
  // The scale is stored first because both themes, and windowFont() later, derive from it; the
  // signal comes last so listeners never read a mix of old and new.
  scale_ = MacTextSize::shared().scale();
  theme_ = appTheme(scale_);
  windowTheme_ = macWindowTheme(scale_);
  Q_EMIT themeChanged();
}

}  // namespace vorla::app
