#pragma once
// The tool mention list's helpers. ToolMentionPointer is the pointer of the list: the last location the list saw, in scene coordinates,
// shared by its rows. The first hover after the list appears only records the location, and
// rows that slide under a pointer that did not move (the list changed or scrolled) do not take
// the highlight: only real movement counts.
//
// QML (import Vorla.Composer):
//   ToolMentionPointer { id: pointer }
//   HoverHandler { onPointChanged: if (hovered && pointer.moved(point.scenePosition)) ... }

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {

class ToolMentionPointer : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  using QObject::QObject;

  // Records `location`; true when a location was recorded before and differs from it.
  Q_INVOKABLE bool moved(QPointF location) {
    const bool moved = location_.has_value() && *location_ != location;
    location_ = location;
    return moved;
  }
  const std::optional<QPointF>& location() const { return location_; }

 private:
  std::optional<QPointF> location_;
};

// The rows' texts (import Vorla.Composer: ToolMentions.useLabel(name)).
class ToolMentions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // A row's accessible label: "Use " and the capability's name, the name put in once (a name
  // holding "%@" stays as it is).
  Q_INVOKABLE static QString useLabel(const QString& name) {
    return platform::fillPlaceholders(platform::localized("Use %@", QStringLiteral("Use %@")), {name});
  }
};

}  // namespace vorla::app
