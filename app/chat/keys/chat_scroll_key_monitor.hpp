#pragma once
// The item the message list places behind itself to take its scroll keys even while the
// composer has the focus. It takes no input; while it is in a window it listens through the key
// hub (one listener, exactly while in a window), turns the keys it cares about into a
// `ChatScrollKey` and offers each through `key`; a key whose event comes back accepted is
// consumed, every other key goes on to the window unchanged.
//
// QML (import Vorla.Chat.Keys):
//   ChatScrollKeyMonitor { isEnabled: list.handlesScrollKeys
//                          onKey: (event) => event.accepted = list.handleKey(event.key) }

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "chat_scroll_key.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/key_listening_item.hpp"

namespace vorla::app {

// One key offered to the handler; `key` is a `ChatScrollKey` value.
class ChatScrollKeyEvent : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the monitor")
  Q_PROPERTY(int key READ keyValue CONSTANT)
  Q_PROPERTY(bool accepted READ accepted WRITE setAccepted)

 public:
  explicit ChatScrollKeyEvent(ChatScrollKey key) : key_(key) {}
  ChatScrollKey key() const { return key_; }
  int keyValue() const { return static_cast<int>(key_); }
  bool accepted() const { return accepted_; }
  void setAccepted(bool accepted) { accepted_ = accepted; }

 private:
  ChatScrollKey key_;
  bool accepted_ = false;
};

class ChatScrollKeyMonitor : public platform::KeyListeningItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isEnabled READ isEnabled WRITE setIsEnabled NOTIFY isEnabledChanged)

 public:
  explicit ChatScrollKeyMonitor(QQuickItem* parent = nullptr);

  bool isEnabled() const { return isEnabled_; }
  void setIsEnabled(bool enabled);

  // The key of a press in this item's window: none when disabled, outside a window, or when
  // the window's focus item keeps the key.
  std::optional<ChatScrollKey> scrollKeyForEvent(const QKeyEvent& event) const;

 Q_SIGNALS:
  void isEnabledChanged();
  // Accept the event to use the key.
  void key(vorla::app::ChatScrollKeyEvent* event);

 protected:
  bool handleKey(const QKeyEvent& event) override;

 private:
  bool isEnabled_ = false;
};

}  // namespace vorla::app
