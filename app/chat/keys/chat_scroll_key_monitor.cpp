/*
 * Turns key presses in the item's window into scroll keys and lets the QML handler decide whether
 * each one is consumed.
 */
#include "chat_scroll_key_monitor.hpp"

#include <QMetaMethod>

namespace vorla::app {

ChatScrollKeyMonitor::ChatScrollKeyMonitor(QQuickItem* parent) : KeyListeningItem(parent) {}

void ChatScrollKeyMonitor::setIsEnabled(bool enabled) {
  if (enabled == isEnabled_) return;
  isEnabled_ = enabled;
  Q_EMIT isEnabledChanged();
}

std::optional<ChatScrollKey> ChatScrollKeyMonitor::scrollKeyForEvent(const QKeyEvent& event) const {
  if (!isEnabled_ || window() == nullptr) return std::nullopt;
  const auto policy = firstResponderKeyPolicy(platform::keyFocusOf(window()));
  return scrollKeyFor(event.key(), platform::keyFlags(event.modifiers()), policy);
}

bool ChatScrollKeyMonitor::handleKey(const QKeyEvent& event) {
  const auto key = scrollKeyForEvent(event);
  // With no handler connected the press goes on to the window.
  if (!key || !isSignalConnected(QMetaMethod::fromSignal(&ChatScrollKeyMonitor::key))) return false;
  // Lives on the stack, so a handler must answer during the emit and not keep the pointer.
  ChatScrollKeyEvent offered(*key);
  Q_EMIT this->key(&offered);
  return offered.accepted();
}

}  // namespace vorla::app
