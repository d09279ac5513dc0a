#pragma once
// The kit's layout scale: every spacing, size, stroke, shadow and the disabled opacity a kit
// view uses. Lengths are in points, drawn as that many pixels. A plain aggregate: build another
// scale with designated initialisers (`LumarLayout{.page = 32}`) or by changing a copy.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumar::ui {

struct LumarLayout {
  Q_GADGET
  QML_VALUE_TYPE(lumarLayout)
  Q_PROPERTY(double extraSmall MEMBER extraSmall)
  Q_PROPERTY(double small MEMBER small)
  Q_PROPERTY(double medium MEMBER medium)
  Q_PROPERTY(double large MEMBER large)
  Q_PROPERTY(double page MEMBER page)
  Q_PROPERTY(double section MEMBER section)
  Q_PROPERTY(double cornerRadius MEMBER cornerRadius)
  Q_PROPERTY(double controlMinHeight MEMBER controlMinHeight)
  Q_PROPERTY(double iconSmall MEMBER iconSmall)
  Q_PROPERTY(double icon MEMBER icon)
  Q_PROPERTY(double iconLarge MEMBER iconLarge)
  Q_PROPERTY(double heroBox MEMBER heroBox)
  Q_PROPERTY(double heroIcon MEMBER heroIcon)
  Q_PROPERTY(double otpWidth MEMBER otpWidth)
  Q_PROPERTY(double otpHeight MEMBER otpHeight)
  Q_PROPERTY(double contentMaxWidth MEMBER contentMaxWidth)
  Q_PROPERTY(double borderWidth MEMBER borderWidth)
  Q_PROPERTY(double focusBorderWidth MEMBER focusBorderWidth)
  Q_PROPERTY(double shadowRadius MEMBER shadowRadius)
  Q_PROPERTY(double shadowYOffset MEMBER shadowYOffset)
  Q_PROPERTY(double disabledOpacity MEMBER disabledOpacity)

 public:
  bool operator==(const LumarLayout&) const = default;

  double extraSmall = 4;
  double small = 8;
  double medium = 12;
  double large = 14;
  double page = 16;
  double section = 28;
  double cornerRadius = 16;
  double controlMinHeight = 44;
  double iconSmall = 16;
  double icon = 20;
  double iconLarge = 24;
  double heroBox = 64;
  double heroIcon = 32;
  double otpWidth = 48;
  double otpHeight = 72;
  double contentMaxWidth = 640;
  double borderWidth = 1;
  double focusBorderWidth = 2;
  double shadowRadius = 4;
  double shadowYOffset = 2;
  // 0 to 1.
  double disabledOpacity = 0.6;
};

}  // namespace lumar::ui
