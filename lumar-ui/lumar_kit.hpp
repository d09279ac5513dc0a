#pragma once
// What QML reaches of the kit outside its views: `Lumar.defaultTheme()`, the theme views see
// where none was set, and the kit's own texts.

#include <QColor>
#include <QObject>
#include <QUrl>

class QQmlEngine;
class QJSEngine;
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "lumar-ui/lumar_theme.hpp"

namespace platform {
class NamedEnvironmentKey;
}

namespace lumar::ui {

// The environment key "dismiss": an object with `dismiss()` that closes the presentation
// holding the subtree or pops its pushed page, set by whatever presents a sheet or pushes a
// page; none by default. Registered on first use (main thread), at the latest when QML first
// reaches the kit.
const platform::NamedEnvironmentKey& dismissEnvironmentKey();

class LumarKit : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Lumar)
  QML_SINGLETON

 public:
  // The QML singleton of `engine`: gives the engine the kit's images when it serves none yet,
  // and installs the environment's default theme (built once) for every scene of the process.
  static LumarKit* create(QQmlEngine* engine, QJSEngine*);

  // A new default theme, to change and install on a subtree.
  Q_INVOKABLE lumar::ui::LumarTheme defaultTheme() const { return LumarTheme::defaultTheme(); }
  // `theme` when it holds a theme, else the environment's default theme (built once).
  Q_INVOKABLE lumar::ui::LumarTheme resolve(const QVariant& theme) const;
  // `source` drawn as a template image, its shapes in `tint` through their alpha: a source of
  // the template icon provider gets the tint; any other source is shown as it is.
  Q_INVOKABLE QUrl templateIcon(const QUrl& source, const QColor& tint) const;
  // `english` from the kit bundle's string table for the current locale.
  Q_INVOKABLE QString text(const QString& english) const;

 private:
  // Not default-constructible, so that QML makes it through create().
  explicit LumarKit(QQmlEngine* engine);
};

}  // namespace lumar::ui
