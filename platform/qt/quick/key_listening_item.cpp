#include "key_listening_item.hpp"

namespace platform {

KeyListeningItem::KeyListeningItem(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  setActiveFocusOnTab(false);
  // Made with a parent already in a window: the base constructor's scene change reached only
  // QQuickItem. No key can arrive before the subclass is complete (keys come on this thread).
  if (window() != nullptr) listen();
}

void KeyListeningItem::listen() {
  listening_ = KeyHub::shared().listen(this, [this](const QKeyEvent& event) { return handleKey(event); });
}

void KeyListeningItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change != ItemSceneChange) return;
  if (value.window == nullptr) {
    listening_.reset();
  } else if (!listening_.isActive()) {
    listen();
  }
}

}  // namespace platform
