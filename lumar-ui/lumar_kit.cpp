#include "lumar-ui/lumar_kit.hpp"

#include "lumar-ui/lumar_bundle.hpp"
#include "platform/qt/quick/environment_values.hpp"

namespace lumar::ui {

LumarKit::LumarKit(QObject* parent) : QObject(parent) {
  if (!platform::EnvironmentValues::defaultValue(platform::EnvironmentKey::Theme).isValid()) {
    platform::EnvironmentValues::setDefault(platform::EnvironmentKey::Theme, QVariant::fromValue(environmentDefaultTheme()));
  }
}

QUrl LumarKit::templateIcon(const QUrl& source, const QColor& tint) const {
  Q_UNUSED(tint);
  return source;
}

LumarTheme LumarKit::resolve(const QVariant& theme) const {
  if (theme.metaType() == QMetaType::fromType<LumarTheme>()) return theme.value<LumarTheme>();
  return environmentDefaultTheme();
}

QString LumarKit::text(const QString& english) const { return lumarBundle().localizedString(english); }

}  // namespace lumar::ui
