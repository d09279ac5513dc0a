/*
 * Turns scroll keys into clamped jumps of a Flickable and holds it at its top across text size
 * changes. Geometry signals refresh a cached snapshot, from which scroll and the end of a movement
 * work out whether the feed rests at its top. A scale change reads that flag to decide whether to
 * raise topLayouts and scroll back up.
 */
#include "mac_feed_scroll_keys.hpp"

#include <algorithm>

#include "platform/async/dispatcher.hpp"

namespace vorla::app {

MacFeedScrollKeys::MacFeedScrollKeys(QQuickItem* parent) : MacFeedScrollKeys(MacTextSize::shared(), parent) {}

MacFeedScrollKeys::MacFeedScrollKeys(MacTextSize& textSize, QQuickItem* parent)
    : QQuickItem(parent), monitor_(new ChatScrollKeyMonitor(this)) {
  setAcceptedMouseButtons(Qt::NoButton);
  connect(monitor_, &ChatScrollKeyMonitor::isEnabledChanged, this, &MacFeedScrollKeys::isEnabledChanged);
  connect(monitor_, &ChatScrollKeyMonitor::key, this,
          [this](ChatScrollKeyEvent* event) { event->setAccepted(scroll(event->key())); });
  // The first appearance is not a change: only later signals count.
  connect(&textSize, &MacTextSize::scaleChanged, this, &MacFeedScrollKeys::textScaleChanged);
}

void MacFeedScrollKeys::setFlickable(QQuickItem* flickable) {
  if (flickable_ == flickable) return;
  for (auto& connection : geometryConnections_) disconnect(connection);
  flickable_ = platform::isFlickable(flickable) ? flickable : nullptr;
  geometry_.reset();
  if (flickable_) {
    int at = 0;
    // Connected by signal name because the item is held as a plain QQuickItem; the six names fill
    // geometryConnections_ exactly.
    for (const char* signal : {SIGNAL(contentYChanged()), SIGNAL(contentHeightChanged()), SIGNAL(originYChanged()),
                               SIGNAL(topMarginChanged()), SIGNAL(bottomMarginChanged()), SIGNAL(heightChanged())}) {
      geometryConnections_[at++] = connect(flickable_, signal, this, SLOT(storeGeometryFromSignal()));
    }
    connect(flickable_, SIGNAL(movementEnded()), this, SLOT(movementEndedFromSignal()));
    storeGeometry();
  }
  Q_EMIT flickableChanged();
}

void MacFeedScrollKeys::storeGeometry() { geometry_ = platform::scrollGeometryOf(flickable_); }

void MacFeedScrollKeys::movementEnded() {
  // The top offset is minus the inset, with one point of slack: with a topInset of 20, offsets up
  // to -19 count as the top.
  if (geometry_) setRestsAtTop(geometry_->offsetY <= 1 - geometry_->topInset);
}

void MacFeedScrollKeys::setRestsAtTop(bool restsAtTop) {
  if (restsAtTop == restsAtTop_) return;
  restsAtTop_ = restsAtTop;
  Q_EMIT restsAtTopChanged();
}

void MacFeedScrollKeys::textScaleChanged() {
  if (!restsAtTop_) return;
  ++topLayouts_;
  Q_EMIT topLayoutsChanged();
  // The content keyed on `topLayouts` is rebuilt by now or lays out on a later turn: put the
  // feed at its top now and once more after that.
  auto toTop = [feed = QPointer<MacFeedScrollKeys>(this)] {
    // The dispatched run comes later, when the item may be gone or the feed scrolled away from its
    // top.
    if (!feed || !feed->flickable_ || !feed->restsAtTop_) return;
    feed->storeGeometry();
    if (feed->geometry_) platform::scrollInstantly(feed->flickable_, -feed->geometry_->topInset);
  };
  toTop();
  if (auto main = platform::Dispatchers::main()) main->dispatch(toTop);
}

bool MacFeedScrollKeys::scroll(ChatScrollKey key) {
  if (!geometry_ || !flickable_) return false;
  const auto& geometry = *geometry_;
  const double top = geometry.topInset;
  const double maxY = geometry.contentHeight + geometry.bottomInset - geometry.containerHeight;
  // Content that fits has nowhere to scroll, yet the key is still taken.
  if (1 - top >= maxY) return true;
  // A page leaves 44 points of overlap and is at least 44 long: a visible height of 600 moves 556,
  // one of 60 moves 44.
  const double page = std::max(44.0, geometry.visibleHeight - 44);
  double target = 0;
  switch (key) {
    case ChatScrollKey::pageUp:
      target = geometry.offsetY - page;
      break;
    case ChatScrollKey::pageDown:
      target = geometry.offsetY + page;
      break;
    case ChatScrollKey::top:
      target = -top;
      break;
    case ChatScrollKey::bottom:
      target = maxY;
      break;
  }
  // With a top inset of 20 and maxY 410, a page down of 556 from -20 aims at 536 and stops at 410.
  target = std::min(std::max(target, -top), maxY);
  setRestsAtTop(target <= 1 - top);
  platform::scrollInstantly(flickable_, target);
  storeGeometry();
  return true;
}

}  // namespace vorla::app
