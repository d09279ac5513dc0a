/*
 * Keeps a map from ids to items and turns an item's bounds into another item's coordinates on
 * request. Registering or removing an entry emits changed(), while position and size signals from
 * the item and its parents are funnelled into geometryChanged(). No rectangle is cached, so a
 * caller asks again after either signal. Connections live in the entry and have to be dropped
 * before it is erased.
 */
#include "app/mascot/chat_quib_anchors.hpp"

namespace vorla::app {

ChatQuibAnchors::ChatQuibAnchors(QObject* parent) : QObject(parent) {}

void ChatQuibAnchors::registerAnchor(const QString& id, QQuickItem* item) {
  if (id.isEmpty() || item == nullptr) return;
  auto found = entries_.find(id);
  if (found != entries_.end()) {
    // Registering the same item again under its id is silent; a different item replaces the entry
    // and emits changed() once.
    if (found->second.item == item) return;
    drop(found->second);
    entries_.erase(found);
  }
  Entry& entry = entries_[id];
  entry.item = item;
  watch(id, entry);
  Q_EMIT changed();
}

void ChatQuibAnchors::unregisterAnchor(const QString& id, QQuickItem* item) {
  auto found = entries_.find(id);
  if (found == entries_.end() || found->second.item != item) return;
  drop(found->second);
  entries_.erase(found);
  Q_EMIT changed();
}

bool ChatQuibAnchors::contains(const QString& id) const { return item(id) != nullptr; }

QQuickItem* ChatQuibAnchors::item(const QString& id) const {
  auto found = entries_.find(id);
  return found == entries_.end() ? nullptr : found->second.item.data();
}

std::optional<QRectF> ChatQuibAnchors::rectIn(const QString& id, const QQuickItem* space) const {
  QQuickItem* anchor = item(id);
  if (anchor == nullptr || space == nullptr) return std::nullopt;
  return anchor->mapRectToItem(space, QRectF(0, 0, anchor->width(), anchor->height()));
}

QRectF ChatQuibAnchors::rectangleIn(const QString& id, QQuickItem* space) const {
  return rectIn(id, space).value_or(QRectF());
}

QStringList ChatQuibAnchors::ids() const {
  QStringList result;
  for (const auto& [id, entry] : entries_) {
    if (entry.item) result.append(id);
  }
  return result;
}

void ChatQuibAnchors::watch(const QString& id, Entry& entry) {
  auto moved = [this] { Q_EMIT geometryChanged(); };
  // An ancestor's move shifts the item in the overlay without touching the item's own x or y, so
  // the whole parent chain is watched. An item with two ancestors gets 3 × 4 geometry connections.
  for (QQuickItem* it = entry.item; it != nullptr; it = it->parentItem()) {
    entry.connections.push_back(connect(it, &QQuickItem::xChanged, this, moved));
    entry.connections.push_back(connect(it, &QQuickItem::yChanged, this, moved));
    entry.connections.push_back(connect(it, &QQuickItem::widthChanged, this, moved));
    entry.connections.push_back(connect(it, &QQuickItem::heightChanged, this, moved));
  }
  QQuickItem* item = entry.item;
  entry.connections.push_back(connect(item, &QObject::destroyed, this, [this, id, item] {
    auto found = entries_.find(id);
    // Qt clears a QPointer before destroyed() is emitted, so a non-null item here means the id now
    // belongs to another item and must stay.
    if (found == entries_.end() || found->second.item != nullptr) return;
    drop(found->second);
    entries_.erase(found);
    Q_EMIT changed();
  }));
  Q_UNUSED(item);
}

void ChatQuibAnchors::drop(Entry& entry) {
  for (const auto& connection : entry.connections) disconnect(connection);
  entry.connections.clear();
}

}  // namespace vorla::app
