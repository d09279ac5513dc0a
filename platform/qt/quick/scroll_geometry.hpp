#pragma once
// The scroll geometry of a Flickable, measured as the desktop's scroll views measure it: the
// offset is contentY − originY, so it is −topMargin when scrolled fully up; the margins are the
// content insets; the visible rectangle runs from the offset down by the visible height. Main
// thread only.

#include <QQuickItem>

#include <optional>

namespace platform {

struct ScrollGeometry {
  double offsetY = 0;
  double contentHeight = 0;
  double topInset = 0;
  double bottomInset = 0;
  double containerHeight = 0;
  double visibleHeight = 0;
  double visibleWidth = 0;
  // The visible rectangle's top and bottom in content coordinates (the offset's measure).
  double visibleTop = 0;
  double visibleBottom = 0;

  bool operator==(const ScrollGeometry&) const = default;
};

bool isFlickable(const QObject* object);

// The geometry of `flickable`, or none when it is not a Flickable.
std::optional<ScrollGeometry> scrollGeometryOf(const QQuickItem* flickable);

// Moves `flickable` to `offsetY` at once: a running flick stops, nothing is animated (a Behavior
// on the Flickable's properties is switched off for the move).
void scrollInstantly(QQuickItem* flickable, double offsetY);

}  // namespace platform
