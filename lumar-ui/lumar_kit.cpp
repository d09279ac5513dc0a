/*
 * Serves QML the kit's default theme, tinted icon URLs and localized texts. create() registers the
 * dismiss key, then gives the engine an icon provider if it has none, and the constructor fills in
 * the environment's default theme if it is unset. resolve() falls back to the same function that
 * the constructor installs from.
 */
#include "lumar-ui/lumar_kit.hpp"

#include "lumar-ui/lumar_bundle.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/quick/template_icon_provider.hpp"

#include <QQmlEngine>
#include <QUrlQuery>

namespace lumar::ui {

const platform::NamedEnvironmentKey& dismissEnvironmentKey() {
  static const platform::NamedEnvironmentKey key =
      platform::EnvironmentValues::registerKey(QStringLiteral("dismiss"), QVariant());
  return key;
}

LumarKit::LumarKit(QQmlEngine* engine) {
  Q_UNUSED(engine);
  // A default that is already valid stays, so creating the singleton for a second engine does not
  // replace it.
  if (!platform::EnvironmentValues::defaultValue(platform::EnvironmentKey::Theme).isValid()) {
    platform::EnvironmentValues::setDefault(platform::EnvironmentKey::Theme, QVariant::fromValue(environmentDefaultTheme()));
  }
}

LumarKit* LumarKit::create(QQmlEngine* engine, QJSEngine*) {
  dismissEnvironmentKey();
  const QString id = QString::fromUtf8(kIconProviderId);
  if (engine->imageProvider(id) == nullptr) {
    const QString icons = QString::fromStdString(lumarBundle().iconsDirectory().string());
    // The engine takes ownership of the provider.
    engine->addImageProvider(id, new platform::TemplateIconProvider({icons}));
  }
  return new LumarKit(engine);
}

QUrl LumarKit::templateIcon(const QUrl& source, const QColor& tint) const {
  if (source.scheme() != QStringLiteral("image") || source.host() != QString::fromUtf8(kIconProviderId)) return source;
  QUrl tinted = source;
  // Replaces the whole query of `source`. HexArgb puts alpha first, so opaque red is written as
  // #ffff0000.
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("color"), tint.name(QColor::HexArgb));
  tinted.setQuery(query);
  return tinted;
}

LumarTheme LumarKit::resolve(const QVariant& theme) const {
  // An exact type match: an invalid variant gets the default.
  if (theme.metaType() == QMetaType::fromType<LumarTheme>()) return theme.value<LumarTheme>();
  return environmentDefaultTheme();
}

QString LumarKit::text(const QString& english) const { return lumarBundle().localizedString(english); }

}  // namespace lumar::ui
