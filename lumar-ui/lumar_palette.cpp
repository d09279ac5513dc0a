/*
 * Builds the kit's light and dark colour sets through one constructor, which also fixes the
 * overlay and shadow colours. Each set is a local static built on first call and returned by
 * value, so a caller's changes stay in its own copy.
 */
#include "lumar-ui/lumar_palette.hpp"

namespace lumar::ui {
namespace {

QColor withOpacity(QColor colour, qreal opacity) {
  // Replaces the colour's alpha instead of scaling it.
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

}  // namespace

// In the initialisers `accent` names the parameter, not the member, so `actionText` can safely
// read it although it is initialised first.
LumarPalette::LumarPalette(QColor accent, QColor primaryButton, QColor onPrimaryButton, QColor background,
                           QColor surface, QColor text, QColor secondaryText, QColor border, QColor error,
                           std::optional<QColor> actionText)
    : actionText(actionText.value_or(accent)),
      accent(accent),
      primaryButton(primaryButton),
      onPrimaryButton(onPrimaryButton),
      background(background),
      surface(surface),
      text(text),
      secondaryText(secondaryText),
      border(border),
      error(error),
      inputOverlay(withOpacity(QColor(kStandardGray), 0.2)),
      shadow(withOpacity(Qt::black, 0.08)) {}

// Copies light(), which uses the other constructor, so this does not recurse.
LumarPalette::LumarPalette() : LumarPalette(light()) {}

LumarPalette LumarPalette::light() {
  static const LumarPalette palette(QColor(0x14B8A6), QColor(0x1D1D1D), Qt::white, QColor(0xF5F5F5), Qt::white,
                                    QColor(0x333333), QColor(0x666666), withOpacity(Qt::black, 0.08),
                                    QColor(0xC94B4B), QColor(0x087F72));
  return palette;
}

LumarPalette LumarPalette::dark() {
  // No action text is passed, so it takes the accent 0x14B8A6.
  static const LumarPalette palette(QColor(0x14B8A6), QColor(0xEBEBEB), QColor(0x1C1C1E), QColor(0x1C1C1E),
                                    QColor(0x2C2C2E), QColor(0xE0E0E0), QColor(0xA0A0A0),
                                    withOpacity(Qt::white, 0.1), QColor(0xE76F6A));
  return palette;
}

}  // namespace lumar::ui
