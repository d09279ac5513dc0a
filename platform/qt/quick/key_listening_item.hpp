#pragma once
// An invisible item that hears the keys of its window through the key hub: one listener,
// exactly while the item is in a window. It takes no input of its own (no mouse buttons, no
// hover, no tab focus). A subclass says what it does with a press in `handleKey`; returning
// true consumes the key, false passes it on to the window unchanged.

#include <QQuickItem>

#include "key_hub.hpp"

namespace platform {

class KeyListeningItem : public QQuickItem {
  Q_OBJECT

 public:
  explicit KeyListeningItem(QQuickItem* parent = nullptr);

  bool isListening() const { return listening_.isActive(); }

 protected:
  virtual bool handleKey(const QKeyEvent& event) = 0;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void listen();

  KeyHub::Token listening_;
};

}  // namespace platform
