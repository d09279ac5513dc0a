/*
 * Reads and writes a Flickable's scroll state by property and method name at run time, with one
 * conversion between contentY and the origin-free offset shared by both directions.
 */
#include "platform/qt/quick/scroll_geometry.hpp"

#include <QMetaObject>
#include <QVariant>

#include <vector>

namespace platform {
namespace {

// A property the object lacks gives an invalid QVariant, which reads as 0.
double number(const QObject* object, const char* name) { return object->property(name).toDouble(); }

}  // namespace

// Matches by class name up the inheritance chain, so a ListView counts too; null gives false,
// which covers both functions below.
bool isFlickable(const QObject* object) { return object != nullptr && object->inherits("QQuickFlickable"); }

std::optional<ScrollGeometry> scrollGeometryOf(const QQuickItem* flickable) {
  if (!isFlickable(flickable)) return std::nullopt;
  ScrollGeometry geometry;
  // With contentY −20 and originY −100 the offset is 80.
  geometry.offsetY = number(flickable, "contentY") - number(flickable, "originY");
  geometry.contentHeight = number(flickable, "contentHeight");
  geometry.topInset = number(flickable, "topMargin");
  geometry.bottomInset = number(flickable, "bottomMargin");
  geometry.containerHeight = flickable->height();
  geometry.visibleHeight = flickable->height();
  geometry.visibleWidth = flickable->width();
  geometry.visibleTop = geometry.offsetY;
  // Not clamped to the content: offset −20 and height 600 give −20 to 580.
  geometry.visibleBottom = geometry.offsetY + geometry.visibleHeight;
  return geometry;
}

void scrollInstantly(QQuickItem* flickable, double offsetY) {
  if (!isFlickable(flickable)) return;
  QMetaObject::invokeMethod(flickable, "cancelFlick");
  // A Behavior on the Flickable's own properties would animate the write: switch them off for it.
  std::vector<QObject*> behaviors;
  for (QObject* child : flickable->children()) {
    // Only enabled ones are collected, so one already off stays off afterwards.
    if (child->inherits("QQuickBehavior") && child->property("enabled").toBool()) {
      child->setProperty("enabled", false);
      behaviors.push_back(child);
    }
  }
  // Inverse of the reading above: offset 80 with originY −100 writes contentY −20.
  flickable->setProperty("contentY", offsetY + number(flickable, "originY"));
  for (QObject* behavior : behaviors) behavior->setProperty("enabled", true);
}

}  // namespace platform
