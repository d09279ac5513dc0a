#pragma once
// The rules of the design kit's views, apart from drawing: sizes at the text scale, the theme
// copies that the wrappers install on the kit view they wrap (never on anything else), the
// glass surface's layers, the progress clamp, the hit shapes and the spoken title of a toggle
// row. QML reaches them through the `DesignKit` singleton.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "lumar-ui/lumar_theme.hpp"

namespace vorla::app {

// The circular button's two sizes.
enum class CircularButtonSize { Regular = 0, Large = 1 };

struct CircularButtonMetrics {
  double icon = 0;       // side of the icon square
  double circle = 0;     // diameter of the drawn circle
  double clickable = 0;  // diameter of the circle that takes clicks (and side of the view)
  bool operator==(const CircularButtonMetrics&) const = default;
};
// Regular: icon 20 × s, circle min(36 × s, 44), clickable 44. Large: icon 24 × s, 56, 56.
CircularButtonMetrics circularButtonMetrics(CircularButtonSize size, double scale);

// Whether `point` lies inside the circle inscribed in `bounds` (its edge included).
bool circleContains(const QRectF& bounds, QPointF point);

// The layers of the glass surface: a flat tint under the glass (an inactive window with a
// tint), and whether the glass itself is tinted (an active window with a tint).
struct GlassLayers {
  bool flatTintBelow = false;
  bool tintedGlass = false;
  bool operator==(const GlassLayers&) const = default;
};
GlassLayers glassLayers(bool windowActive, bool hasTint);

// `bounds` grown to at least `minHeight`: the extra split above and below, or all of it below.
QRectF overhangingRect(const QRectF& bounds, double minHeight, bool belowOnly);

// A progress fraction as drawn: 0 at or below 0, 1 above 1, the value itself between.
double clampedFraction(double fraction);

// The spoken title of a toggle row: the title, the prefix and the suffix that are present,
// joined by single spaces.
// Texts told as one ("Share this reply with your family?" and "It stays private until you share
// it."): the parts not empty, each after the first following a full stop and a space, or only a
// space where the part before ends with its own stop ("?", "!", "…", a full stop, a colon, a
// semicolon or a comma, also inside a closing quote or bracket). Spaces around a part are dropped.
QString spokenSentences(const QStringList& parts);
QString spokenToggleTitle(const QString& title, const std::optional<QString>& suffixPrefix,
                          const std::optional<QString>& suffix);

// The prominent button's theme: `controlMinHeight` 26.
lumar::ui::LumarTheme prominentButtonTheme(lumar::ui::LumarTheme theme);
// The secondary button's theme: `controlMinHeight` 34; a tint as `actionText` and `accent` of
// both palettes; compact: `headline` Figtree SemiBold 12 × s, `icon` 16 × s, `large` 12, `small` 0.
lumar::ui::LumarTheme secondaryButtonTheme(lumar::ui::LumarTheme theme, const std::optional<QColor>& tint, bool isCompact,
                                           double scale);
// The kit-form text button's theme: `title3` is `font`, `controlMinHeight` 34, and when
// destructive `actionText` of both palettes is the asset colour "errorColor" of each side.
lumar::ui::LumarTheme textButtonTheme(lumar::ui::LumarTheme theme, const QFont& font, bool isDestructive);
// The section header's theme: `title3` and `subheadline` are the caller's fonts, `medium` the
// top padding.
lumar::ui::LumarTheme sectionHeaderTheme(lumar::ui::LumarTheme theme, const QFont& titleFont, const QFont& subtitleFont,
                                         double topPadding);

class DesignKit : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // Sizes: {icon, circle, clickable}.
  Q_INVOKABLE QVariantMap circularButtonMetrics(int size, double scale) const;
  Q_INVOKABLE bool flatTintBelow(bool windowActive, bool hasTint) const;
  Q_INVOKABLE bool tintedGlass(bool windowActive, bool hasTint) const;
  // The clamped fraction, or null when `fraction` is not a number (no measure).
  Q_INVOKABLE QVariant clampedFraction(const QVariant& fraction) const;
  // null or undefined prefix/suffix count as absent.
  // `parts` texts; null or undefined count as absent.
  Q_INVOKABLE QString sentences(const QVariantList& parts) const;
  Q_INVOKABLE QString spokenToggleTitle(const QString& title, const QVariant& suffixPrefix, const QVariant& suffix) const;

  Q_INVOKABLE lumar::ui::LumarTheme prominentButtonTheme(const lumar::ui::LumarTheme& theme) const;
  // `tint` a colour or null.
  Q_INVOKABLE lumar::ui::LumarTheme secondaryButtonTheme(const lumar::ui::LumarTheme& theme, const QVariant& tint,
                                                         bool isCompact, double scale) const;
  Q_INVOKABLE lumar::ui::LumarTheme textButtonTheme(const lumar::ui::LumarTheme& theme, const QFont& font,
                                                    bool isDestructive) const;
  Q_INVOKABLE lumar::ui::LumarTheme sectionHeaderTheme(const lumar::ui::LumarTheme& theme, const QFont& titleFont,
                                                       const QFont& subtitleFont, double topPadding) const;

  // A Figtree face at `points` ("Figtree-Bold", 17 × s).
  Q_INVOKABLE QFont font(const QString& faceName, double points) const;
  // The application's text for `english` (its key) in the current locale.
  Q_INVOKABLE QString localized(const QString& english) const;
  // The application's text under `key` in the current locale, `english` when it has none.
  Q_INVOKABLE QString localized(const QString& key, const QString& english) const;
  // `color` at `opacity` times its own alpha.
  Q_INVOKABLE QColor withOpacity(const QColor& color, double opacity) const;
};

}  // namespace vorla::app
