/*
 * Builds the kit's icon lookup and default theme once each, and picks palettes by scheme number.
 */
#include "lumar-ui/lumar_theme.hpp"

#include "lumar-ui/lumar_bundle.hpp"

namespace lumar::ui {

// Copies share one function object, so separately made default themes have equal icons.
LumarIconLookup kitIconLookup() {
  static const LumarIconLookup lookup([](const QString& iconName) { return kitImageUrl(QStringLiteral("lumar_") + iconName); });
  return lookup;
}

LumarPalette LumarTheme::paletteFor(int scheme) const {
  return scheme == static_cast<int>(platform::ColorScheme::Dark) ? dark : light;
}

const LumarTheme& environmentDefaultTheme() {
  static const LumarTheme theme;
  return theme;
}

}  // namespace lumar::ui
