#include "lumar-ui/lumar_kit.hpp"

#include "lumar-ui/lumar_bundle.hpp"

namespace lumar::ui {

LumarTheme LumarKit::resolve(const QVariant& theme) const {
  if (theme.metaType() == QMetaType::fromType<LumarTheme>()) return theme.value<LumarTheme>();
  return environmentDefaultTheme();
}

QString LumarKit::text(const QString& english) const { return lumarBundle().localizedString(english); }

}  // namespace lumar::ui
