#pragma once
// The named rectangles the mascot can go to. The chat's views (landings, the dock, later the
// reply rows) register an item under an id while they are in a window; a later registration of
// an id wins over an earlier one, and removing an item that no longer holds its id changes
// nothing. Any move of a registered item or of one of its ancestors (a list scrolling) is
// reported as `geometryChanged`, so the overlay maps the rectangles into its own space again.
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>
#include <vector>

namespace vorla::app {

class ChatQuibAnchors : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The anchors belong to a journey")

 public:
  explicit ChatQuibAnchors(QObject* parent = nullptr);

  Q_INVOKABLE void registerAnchor(const QString& id, QQuickItem* item);
  Q_INVOKABLE void unregisterAnchor(const QString& id, QQuickItem* item);
  Q_INVOKABLE bool contains(const QString& id) const;
  // The item of `id` while it exists; null otherwise.
  Q_INVOKABLE QQuickItem* item(const QString& id) const;
  // The bounds of `id`'s item in `space`'s coordinates; none when absent.
  std::optional<QRectF> rectIn(const QString& id, const QQuickItem* space) const;
  Q_INVOKABLE QRectF rectangleIn(const QString& id, QQuickItem* space) const;
  QStringList ids() const;

 Q_SIGNALS:
  // An id came or went.
  void changed();
  // A registered item or one of its ancestors moved or changed size.
  void geometryChanged();

 private:
  struct Entry {
    QPointer<QQuickItem> item;
    std::vector<QMetaObject::Connection> connections;
  };
  void watch(const QString& id, Entry& entry);
  void drop(Entry& entry);

  std::map<QString, Entry> entries_;
};

}  // namespace vorla::app
