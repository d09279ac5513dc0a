#include "mac_page_scroll_keys.hpp"

#include <QQuickWindow>

#include <algorithm>

#include "platform/qt/quick/scroll_geometry.hpp"

namespace vorla::app {
namespace {

using platform::FocusKind;

// Room for the top and bottom insets plus content beyond one point more than the height.
bool canScroll(const QQuickItem* flickable) {
  const auto geometry = platform::scrollGeometryOf(flickable);
  if (!geometry || geometry->visibleWidth <= 0 || geometry->visibleHeight <= 0) return false;
  return geometry->topInset + geometry->contentHeight + geometry->bottomInset > geometry->containerHeight + 1;
}

// The deepest visible item under `scenePoint`, topmost first, leaving out `skipped` (which
// answers no hit test) and everything inside it.
QQuickItem* deepestItemAt(QQuickItem* item, QPointF scenePoint, const QQuickItem* skipped) {
  if (item == skipped || !item->isVisible()) return nullptr;
  const auto children = item->childItems();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (QQuickItem* hit = deepestItemAt(*it, scenePoint, skipped)) return hit;
  }
  return item->contains(item->mapFromScene(scenePoint)) ? item : nullptr;
}

void gatherFlickables(QQuickItem* item, std::vector<QQuickItem*>& found) {
  if (!item->isVisible()) return;
  if (platform::isFlickable(item)) found.push_back(item);
  for (QQuickItem* child : item->childItems()) gatherFlickables(child, found);
}

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

}  // namespace

MacPageScrollKeys::MacPageScrollKeys(QQuickItem* parent) : KeyListeningItem(parent) {}

void MacPageScrollKeys::setHeader(QQuickItem* header) {
  if (header_ == header) return;
  header_ = header;
  follow(window());
  Q_EMIT headerChanged();
}

void MacPageScrollKeys::itemChange(ItemChange change, const ItemChangeData& value) {
  KeyListeningItem::itemChange(change, value);
  if (change == ItemSceneChange) follow(value.window);
}

void MacPageScrollKeys::follow(QQuickWindow* window) {
  if (header_ == nullptr) window = nullptr;
  if (window_ == window) return;
  if (window_) disconnect(window_, nullptr, this, nullptr);
  window_ = window;
  lastFocus_ = window != nullptr ? window->activeFocusItem() : nullptr;
  if (window != nullptr) connect(window, &QQuickWindow::activeFocusItemChanged, this, &MacPageScrollKeys::focusMoved);
}

void MacPageScrollKeys::focusMoved() {
  if (window_ == nullptr) return;
  QQuickItem* const before = lastFocus_;
  QQuickItem* const now = window_->activeFocusItem();
  lastFocus_ = now;
  if (now == nullptr || header_ == nullptr || !isVisible()) return;
  const auto inHeader = [this](const QQuickItem* item) {
    for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
      if (at == header_) return true;
    }
    return false;
  };
  if (!inHeader(now) || inHeader(before)) return;
  // By the loop's keys (a control reads how the keyboard came).
  const QVariant reason = now->property("focusReason");
  if (!reason.isValid()) return;
  const int how = reason.toInt();
  if (how != Qt::TabFocusReason && how != Qt::BacktabFocusReason) return;
  if (QQuickItem* flickable = scrollView()) scroll(flickable, ChatScrollKey::top);
}

std::optional<ChatScrollKey> MacPageScrollKeys::pageKey(const QKeyEvent& event) {
  if ((platform::keyFlags(event.modifiers()) & platform::keyflags::modifierMask) != 0) return std::nullopt;
  switch (event.key()) {
    case Qt::Key_PageUp:
      return ChatScrollKey::pageUp;
    case Qt::Key_PageDown:
      return ChatScrollKey::pageDown;
    case Qt::Key_Home:
      return ChatScrollKey::top;
    case Qt::Key_End:
      return ChatScrollKey::bottom;
    default:
      return std::nullopt;
  }
}

bool MacPageScrollKeys::handleKey(const QKeyEvent& event) {
  // The hub offers only keys of this item's window whose focus is in this item's layer.
  if (window() == nullptr || !isVisible()) return false;
  const FocusKind focus = platform::keyFocusOf(window()).kind;
  if (focus == FocusKind::EditableText || focus == FocusKind::Composer || focus == FocusKind::List) return false;
  const auto key = pageKey(event);
  if (!key) return false;
  QQuickItem* flickable = scrollView();
  if (flickable == nullptr) return false;
  scroll(flickable, *key);
  return true;
}

QQuickItem* MacPageScrollKeys::scrollView() const {
  if (window() == nullptr) return nullptr;
  const QRectF rect = sceneRect(this);
  if (rect.isEmpty()) return nullptr;
  // Sheets are popups inside the window: their form is searched within the popup only.
  QQuickItem* layer = platform::keyLayerOf(this);
  if (layer == nullptr) layer = window()->contentItem();
  if (layer == nullptr) return nullptr;

  for (QQuickItem* at = deepestItemAt(layer, rect.center(), this); at != nullptr; at = at->parentItem()) {
    if (platform::isFlickable(at) && canScroll(at)) return at;
    if (at == layer) break;
  }

  std::vector<QQuickItem*> flickables;
  gatherFlickables(layer, flickables);
  QQuickItem* chosen = nullptr;
  double chosenArea = 0;
  for (QQuickItem* flickable : flickables) {
    if (!canScroll(flickable) || !sceneRect(flickable).intersects(rect)) continue;
    const double area = flickable->width() * flickable->height();
    if (chosen == nullptr || area > chosenArea) {
      chosen = flickable;
      chosenArea = area;
    }
  }
  return chosen;
}

void MacPageScrollKeys::scroll(QQuickItem* flickable, ChatScrollKey key) {
  const auto geometry = platform::scrollGeometryOf(flickable);
  if (!geometry) return;
  const double minY = -geometry->topInset;
  const double maxY = std::max(minY, geometry->bottomInset + geometry->contentHeight - geometry->containerHeight);
  const double page =
      std::max(44.0, geometry->containerHeight - geometry->topInset - geometry->bottomInset - 44);
  double target = 0;
  switch (key) {
    case ChatScrollKey::pageUp:
      target = geometry->offsetY - page;
      break;
    case ChatScrollKey::pageDown:
      target = geometry->offsetY + page;
      break;
    case ChatScrollKey::top:
      target = minY;
      break;
    case ChatScrollKey::bottom:
      target = maxY;
      break;
  }
  target = std::min(std::max(target, minY), maxY);
  platform::scrollInstantly(flickable, target);
}

}  // namespace vorla::app
