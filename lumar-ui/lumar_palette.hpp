#pragma once
// The twelve colour roles every kit view draws with. A plain value: copies are independent, so
// a palette changed for one subtree never reaches the theme it was copied from.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumar::ui {

// The platform's standard gray.
inline constexpr QRgb kStandardGray = 0xFF8E8E93;

struct LumarPalette {
  Q_GADGET
  QML_VALUE_TYPE(lumarPalette)
  Q_PROPERTY(QColor actionText MEMBER actionText)
  Q_PROPERTY(QColor accent MEMBER accent)
  Q_PROPERTY(QColor primaryButton MEMBER primaryButton)
  Q_PROPERTY(QColor onPrimaryButton MEMBER onPrimaryButton)
  Q_PROPERTY(QColor background MEMBER background)
  Q_PROPERTY(QColor surface MEMBER surface)
  Q_PROPERTY(QColor text MEMBER text)
  Q_PROPERTY(QColor secondaryText MEMBER secondaryText)
  Q_PROPERTY(QColor border MEMBER border)
  Q_PROPERTY(QColor error MEMBER error)
  Q_PROPERTY(QColor inputOverlay MEMBER inputOverlay)
  Q_PROPERTY(QColor shadow MEMBER shadow)

 public:
  // `actionText` takes `accent` when not given. `inputOverlay` and `shadow` are always the
  // standard gray at 0.2 and black at 0.08; assign them afterwards for other values.
  LumarPalette(QColor accent, QColor primaryButton, QColor onPrimaryButton, QColor background, QColor surface,
               QColor text, QColor secondaryText, QColor border, QColor error,
               std::optional<QColor> actionText = std::nullopt);
  // The light palette (QML needs a default-constructible value type).
  LumarPalette();

  // Built once, on first use, and copied to every reader.
  static LumarPalette light();
  static LumarPalette dark();

  bool operator==(const LumarPalette&) const = default;

  QColor actionText;
  QColor accent;
  QColor primaryButton;
  QColor onPrimaryButton;
  QColor background;
  QColor surface;
  QColor text;
  QColor secondaryText;
  QColor border;
  QColor error;
  QColor inputOverlay;
  QColor shadow;
};

}  // namespace lumar::ui
