/*
 * Filters Qt's item-change notifications down to window entries, then reports each one.
 */
#include "mac_window_reader.hpp"

namespace vorla::app {

MacWindowReader::MacWindowReader(QQuickItem* parent) : QQuickItem(parent) {}

void MacWindowReader::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // ItemChangeData is a union: window may be read only once the change kind matches.
  if (change != ItemSceneChange || value.window == nullptr) return;
  QWindow* window = value.window;
  if (onWindow_) onWindow_(window);
  Q_EMIT windowEntered(window);
}

}  // namespace vorla::app
