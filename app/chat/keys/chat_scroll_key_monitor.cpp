#include "chat_scroll_key_monitor.hpp"

#include <QMetaMethod>

namespace vorla::app {

ChatScrollKeyMonitor::ChatScrollKeyMonitor(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  setActiveFocusOnTab(false);
  // Made with a parent already in a window: the base constructor's scene change reached only
  // the base class.
  if (window() != nullptr) listen();
}

void ChatScrollKeyMonitor::listen() {
  listening_ = platform::KeyHub::shared().listen(this, [this](const QKeyEvent& event) { return offer(event); });
}

void ChatScrollKeyMonitor::setIsEnabled(bool enabled) {
  if (enabled == isEnabled_) return;
  isEnabled_ = enabled;
  Q_EMIT isEnabledChanged();
}

void ChatScrollKeyMonitor::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change != ItemSceneChange) return;
  if (value.window == nullptr) {
    listening_.reset();
  } else if (!listening_.isActive()) {
    listen();
  }
}

std::optional<ChatScrollKey> ChatScrollKeyMonitor::scrollKeyForEvent(const QKeyEvent& event) const {
  if (!isEnabled_ || window() == nullptr) return std::nullopt;
  const auto policy = firstResponderKeyPolicy(platform::keyFocusOf(window()));
  return scrollKeyFor(event.key(), platform::keyFlags(event.modifiers()), policy);
}

bool ChatScrollKeyMonitor::offer(const QKeyEvent& event) {
  const auto key = scrollKeyForEvent(event);
  if (!key || !isSignalConnected(QMetaMethod::fromSignal(&ChatScrollKeyMonitor::key))) return false;
  ChatScrollKeyEvent offered(*key);
  Q_EMIT this->key(&offered);
  return offered.accepted();
}

}  // namespace vorla::app
