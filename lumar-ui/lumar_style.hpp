#pragma once
// The kit's own small control style, for what the desktop has no native look for: press and
// hover shading, how a borderless title or a field draws itself disabled, and the switch. None
// of it is an opacity: the kit's opacity rules stay those of each view.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumar::ui {

class LumarStyle : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The wash laid over a control's surface: `ink` faintly while hovered, more while pressed,
  // nothing otherwise.
  Q_INVOKABLE QColor stateLayer(const QColor& ink, bool pressed, bool hovered) const;
  // `color` as a disabled control's content draws it: faded through its alpha.
  Q_INVOKABLE QColor disabledContent(const QColor& color) const;
  // The switch's track: `tint` when on, the standard gray otherwise.
  Q_INVOKABLE QColor switchTrack(const QColor& tint, bool on) const;
};

}  // namespace lumar::ui
