#pragma once
// Page Up, Page Down, Home and End for scrolling content that would not react to them by itself
// (the form of a sheet): an invisible item placed behind the content, centred. While it is in a
// window it listens through the key hub; it scrolls the Flickable lying under it, unless the
// focus is in editable text, a text field or a list (a read-only text does not stop it). Hidden
// (itself or through an ancestor) it leaves every key alone. It takes no input. With a `header`
// (the step's header pinned over the content, holding its back or close control): as the
// keyboard comes into the header by Tab or Shift+Tab (the loop come round from the page's last row,
// or back from its first), the scroll view goes to its top, so that the page shows from its top
// under the control that has the keyboard (it stayed where the last row had left it, its top under
// the header).
//
// QML (import Vorla.Shell):
//   Flickable { ... Column { MacPageScrollKeys { anchors.fill: parent } ... } }
//   MacPageScrollKeys { header: headerBar }

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/chat/keys/chat_scroll_key.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/key_listening_item.hpp"

namespace vorla::app {

class MacPageScrollKeys : public platform::KeyListeningItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* header READ header WRITE setHeader NOTIFY headerChanged)

 public:
  explicit MacPageScrollKeys(QQuickItem* parent = nullptr);

  QQuickItem* header() const { return header_; }
  void setHeader(QQuickItem* header);

  // The key of a press: Page Up, Page Down, Home or End without Shift, Control, Option or
  // Command (Numeric Pad and the like pass); anything else none.
  static std::optional<ChatScrollKey> pageKey(const QKeyEvent& event);
  // The Flickable the keys act on: outward from the deepest visible item at this item's centre,
  // the first that can scroll; else, among the Flickables of this item's layer that meet it,
  // the one showing the largest area (ties to the first met, depth first).
  QQuickItem* scrollView() const;
  // Scrolls `flickable` by one key at once: a page is its height less its margins and 44, at
  // least 44; the result stays between the top and the end.
  static void scroll(QQuickItem* flickable, ChatScrollKey key);

 Q_SIGNALS:
  void headerChanged();

 protected:
  bool handleKey(const QKeyEvent& event) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void follow(QQuickWindow* window);
  void focusMoved();

  QPointer<QQuickItem> header_;
  QPointer<QQuickWindow> window_;
  QPointer<QQuickItem> lastFocus_;
};

}  // namespace vorla::app
