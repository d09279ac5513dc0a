#pragma once
// The window's focus ring (MacKeyboardFocusMark) as a person sees it, for the tests that walk a
// window by Tab: the ring stands whole (all four sides, just outside the marked control's edge)
// inside the part of the window it may show in and inside the layer the control lies in, and its
// colour is drawn two points outside the middle of each side.
#include <QColor>
#include <QImage>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::focus_ring_check {

inline QRectF sceneRectOf(const QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

inline std::string rectText(const QRectF& r) {
  std::ostringstream out;
  out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  return out.str();
}

inline int colourDifference(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The ring item of `window`'s mark (its rectangle is the marked control's, or inset from it), null
// when the window has none.
inline QQuickItem* ringOf(QQuickWindow* window) {
  return platform::uitest::findItem(window, QStringLiteral("keyboardFocusRing"));
}

// What is wrong with the ring shown now in `window` (empty: it shows whole, inside `layer`, in
// its colour on all four sides). The ring stands 3 points outside its item's edge.
// The window's frame is drawn first and the ring read as it stands in it: the mark measures its
// control as each frame is made (a list's current row becomes current just after the list takes
// the keyboard, a view scrolls to the control), so the ring read before a frame may not be the
// one that frame draws.
inline std::vector<std::string> faultsOfTheRing(QQuickWindow* window, const QRectF& layer) {
  std::vector<std::string> faults;
  const QImage picture = window->grabWindow();
  QQuickItem* ring = ringOf(window);
  QQuickItem* clip = platform::uitest::findItem(window, QStringLiteral("keyboardFocusClip"));
  QQuickItem* drawn = ring != nullptr ? platform::uitest::findItem(ring, QStringLiteral("focusRing")) : nullptr;
  if (ring == nullptr || clip == nullptr || drawn == nullptr || !drawn->isVisible()) {
    faults.push_back("no ring is shown");
    return faults;
  }
  const QRectF at = sceneRectOf(ring);
  const QRectF whole = at.adjusted(-3, -3, 3, 3);
  if (!sceneRectOf(clip).adjusted(-0.5, -0.5, 0.5, 0.5).contains(whole))
    faults.push_back("the ring " + rectText(whole) + " is cut to " + rectText(sceneRectOf(clip)));
  if (!layer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(whole))
    faults.push_back("the ring " + rectText(whole) + " shows outside its layer " + rectText(layer));
  const QColor colour = QQmlProperty::read(drawn, QStringLiteral("border.color")).value<QColor>();
  const qreal dpr = picture.devicePixelRatio();
  for (const QPointF& side : {QPointF(at.center().x(), at.top() - 2), QPointF(at.center().x(), at.bottom() + 2),
                              QPointF(at.left() - 2, at.center().y()), QPointF(at.right() + 2, at.center().y())}) {
    // The ring's 2 points run from 3 to 1 outside the edge: the pixel that starts 2 outside lies in it.
    const QPoint pixel(static_cast<int>(std::floor(side.x() * dpr)), static_cast<int>(std::floor(side.y() * dpr)));
    std::ostringstream where;
    where << side.x() << "," << side.y();
    if (!picture.rect().contains(pixel)) {
      faults.push_back("the ring runs off the window at " + where.str());
    } else if (colourDifference(picture.pixelColor(pixel), colour) > 48) {
      faults.push_back("no ring to see at " + where.str() + ": " + picture.pixelColor(pixel).name().toStdString());
    }
  }
  return faults;
}

}  // namespace vorla::app::focus_ring_check
