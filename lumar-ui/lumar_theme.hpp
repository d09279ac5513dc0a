#pragma once
// The theme every kit view draws with: two palettes, a typography, a layout scale and an icon
// lookup. A plain value, installed per subtree through the environment (platform/qt) and copied
// by every reader: a copy changed for one subtree never reaches the installed theme.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <type_traits>

#include "lumar-ui/lumar_layout.hpp"
#include "lumar-ui/lumar_palette.hpp"
#include "lumar-ui/lumar_typography.hpp"
#include "platform/qt/color_scheme.hpp"

namespace lumar::ui {

// An icon name to the image source that shows it. Safe to call from any thread; it keeps no
// mutable state. Two lookups are equal when they are the same function object.
class LumarIconLookup {
 public:
  using Function = std::function<QUrl(const QString& iconName)>;
  // Implicit, so a theme's `icon` is assigned a lambda directly.
  template <typename F>
    requires std::is_invocable_r_v<QUrl, const F&, const QString&>
  LumarIconLookup(F function) : function_(std::make_shared<const Function>(std::move(function))) {}
  QUrl operator()(const QString& iconName) const { return (*function_)(iconName); }
  bool operator==(const LumarIconLookup& other) const { return function_ == other.function_; }

 private:
  std::shared_ptr<const Function> function_;
};

// The kit's own lookup: the bundle's image "lumar_" followed by the name, unchanged.
LumarIconLookup kitIconLookup();

struct LumarTheme {
  Q_GADGET
  QML_VALUE_TYPE(lumarTheme)
  Q_PROPERTY(lumar::ui::LumarPalette light MEMBER light)
  Q_PROPERTY(lumar::ui::LumarPalette dark MEMBER dark)
  Q_PROPERTY(lumar::ui::LumarTypography typography MEMBER typography)
  Q_PROPERTY(lumar::ui::LumarLayout layout MEMBER layout)

 public:
  // A new theme at every call, with a new default typography.
  static LumarTheme defaultTheme() { return LumarTheme{}; }

  // `dark` for the dark scheme, `light` for any other.
  LumarPalette palette(platform::ColorScheme scheme) const { return scheme == platform::ColorScheme::Dark ? dark : light; }
  // The same for QML, where the environment gives the scheme as a number (Environment.Dark).
  Q_INVOKABLE lumar::ui::LumarPalette paletteFor(int scheme) const;
  // The image source of `iconName` through `icon`.
  Q_INVOKABLE QUrl iconSource(const QString& iconName) const { return icon(iconName); }

  bool operator==(const LumarTheme&) const = default;

  LumarPalette light = LumarPalette::light();
  LumarPalette dark = LumarPalette::dark();
  LumarTypography typography{};
  LumarLayout layout{};
  LumarIconLookup icon = kitIconLookup();
};

// The theme views see where no ancestor set one: built once, on first use, then copied.
const LumarTheme& environmentDefaultTheme();

}  // namespace lumar::ui
