/*
 * Computes control shading from the colours passed in, keeping no state between calls.
 */
#include "lumar-ui/lumar_style.hpp"

#include "lumar-ui/lumar_palette.hpp"

namespace lumar::ui {
namespace {

QColor withAlpha(QColor color, double factor) {
  // Scales the alpha the colour already has: ink at 0.5, pressed, gives 0.5 x 0.18 = 0.09.
  color.setAlphaF(static_cast<float>(color.alphaF() * factor));
  return color;
}

}  // namespace

QColor LumarStyle::stateLayer(const QColor& ink, bool pressed, bool hovered) const {
  // Pressed wins when both flags are set.
  if (pressed) return withAlpha(ink, 0.18);
  if (hovered) return withAlpha(ink, 0.08);
  return Qt::transparent;
}

QColor LumarStyle::disabledContent(const QColor& color) const { return withAlpha(color, 0.45); }

QColor LumarStyle::switchTrack(const QColor& tint, bool on) const {
  return on ? tint : withAlpha(QColor::fromRgb(kStandardGray), 0.45);
}

}  // namespace lumar::ui
