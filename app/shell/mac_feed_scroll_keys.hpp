#pragma once
// Page Up, Page Down, Home and End for the home feed's Flickable, taken through the chat's key
// monitor (a child of this item, so even the composer's focus does not stop them). It follows
// the Flickable's geometry and whether the feed rests at its top; when the user changes the
// text size while it rests there, `topLayouts` goes up (content keyed on it is built afresh)
// and the feed is put back at its top after the new layout.
//
// QML (import Vorla.Shell):
//   Flickable { id: feed ... }
//   MacFeedScrollKeys { flickable: feed; isEnabled: true }

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/chat/keys/chat_scroll_key.hpp"
#include "app/chat/keys/chat_scroll_key_monitor.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/qt/quick/scroll_geometry.hpp"

namespace vorla::app {

class MacFeedScrollKeys : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
  Q_PROPERTY(bool isEnabled READ isEnabled WRITE setIsEnabled NOTIFY isEnabledChanged)
  Q_PROPERTY(bool restsAtTop READ restsAtTop NOTIFY restsAtTopChanged)
  Q_PROPERTY(int topLayouts READ topLayouts NOTIFY topLayoutsChanged)

 public:
  // Follows the process's text size.
  explicit MacFeedScrollKeys(QQuickItem* parent = nullptr);
  // Follows `textSize` (which must outlive it) instead.
  MacFeedScrollKeys(MacTextSize& textSize, QQuickItem* parent = nullptr);

  QQuickItem* flickable() const { return flickable_; }
  void setFlickable(QQuickItem* flickable);
  bool isEnabled() const { return monitor_->isEnabled(); }
  void setIsEnabled(bool enabled) { monitor_->setIsEnabled(enabled); }
  bool restsAtTop() const { return restsAtTop_; }
  int topLayouts() const { return topLayouts_; }
  const std::optional<platform::ScrollGeometry>& geometry() const { return geometry_; }

  // Scrolls by one key at once; false (the key goes on) before any geometry is known.
  bool scroll(ChatScrollKey key);

 Q_SIGNALS:
  void flickableChanged();
  void isEnabledChanged();
  void restsAtTopChanged();
  void topLayoutsChanged();

 private Q_SLOTS:
  void storeGeometryFromSignal() { storeGeometry(); }
  void movementEndedFromSignal() { movementEnded(); }

 private:
  void storeGeometry();
  void movementEnded();
  void textScaleChanged();
  void setRestsAtTop(bool restsAtTop);

  ChatScrollKeyMonitor* monitor_;
  QPointer<QQuickItem> flickable_;
  QMetaObject::Connection geometryConnections_[6];
  std::optional<platform::ScrollGeometry> geometry_;
  bool restsAtTop_ = true;
  int topLayouts_ = 0;
};

}  // namespace vorla::app
