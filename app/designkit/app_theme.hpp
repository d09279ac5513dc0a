#pragma once
// The application's theme for the kit: the application palette of both appearances, the
// twelve Figtree fonts at the user's text size, the kit's layout with the three icon sizes
// at that size, and the application's icons ("image://icon/<name>", served by the provider of
// app_assets.hpp: the application's icons first, then the kit bundle's).
//
// Qt fonts have no system text style to be relative to: each font is its face at base size × s.
// Qt 6.4 cannot ask a font for monospaced figures, so `digit` is Figtree Bold as it is.
//
// QML (import Vorla.DesignKit): `Environment.theme: AppTheme.theme` at a window's root; the
// theme follows MacTextSize.scale. `MacWindowTheme { ... }` wraps a window's or a sheet's
// content in the window theme (AppTheme.windowTheme, AppTheme.windowFont).

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <string_view>

#include "lumar-ui/lumar_theme.hpp"

class QQmlEngine;
class QJSEngine;

namespace vorla::app {

// The Figtree face `faceName` ("Figtree-SemiBold") at `points` (drawn as that many pixels);
// registers the application's fonts first. An unknown face is Figtree Regular.
QFont figtreeFont(std::string_view faceName, double points);

lumar::ui::LumarTypography appTypography(double scale);
lumar::ui::LumarLayout appLayout(double scale);
// The whole theme at text scale `scale`.
lumar::ui::LumarTheme appTheme(double scale);
// The theme at the shared text size (MacTextSize::shared().scale()).
lumar::ui::LumarTheme appTheme();
// The window theme at text scale `scale`: the app theme with its code boxes 48 × scale by
// 72 × scale; and the window's body font, Figtree Regular at 17 × scale.
lumar::ui::LumarTheme macWindowTheme(double scale);
QFont macWindowFont(double scale);

class AppTheme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(lumar::ui::LumarTheme theme READ theme NOTIFY themeChanged)
  Q_PROPERTY(double scale READ scale NOTIFY themeChanged)
  // The window theme and body font at the shared text size (what MacWindowTheme installs).
  Q_PROPERTY(lumar::ui::LumarTheme windowTheme READ windowTheme NOTIFY themeChanged)
  Q_PROPERTY(QFont windowFont READ windowFont NOTIFY themeChanged)

 public:
  // Gives `engine` the application's icon provider and follows the shared text size.
  static AppTheme* create(QQmlEngine* engine, QJSEngine*);

  const lumar::ui::LumarTheme& theme() const { return theme_; }
  double scale() const { return scale_; }
  const lumar::ui::LumarTheme& windowTheme() const { return windowTheme_; }
  QFont windowFont() const { return macWindowFont(scale_); }

 Q_SIGNALS:
  void themeChanged();

 private:
  AppTheme();
  void rebuild();

  double scale_ = 1.0;
  lumar::ui::LumarTheme theme_;
  lumar::ui::LumarTheme windowTheme_;
};

}  // namespace vorla::app
