#pragma once
// An action a view publishes for the menu bar: its `name` and `perform`. Two actions are equal
// when their names are. The sidebar publishes "find" on its window; until the menu bar's
// commands land, the sidebar's window performs it on Ctrl+F.
//
// QML (import Vorla.Shell): MacMenuAction { name: "find"; onPerformed: ... }; action.perform().

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

class MacMenuAction : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)

 public:
  using QObject::QObject;

  QString name() const { return name_; }
  void setName(const QString& name);
  Q_INVOKABLE void perform() { Q_EMIT performed(); }
  Q_INVOKABLE bool sameAs(const vorla::app::MacMenuAction* other) const { return other && other->name_ == name_; }

 Q_SIGNALS:
  void nameChanged();
  void performed();

 private:
  QString name_;
};

}  // namespace vorla::app
