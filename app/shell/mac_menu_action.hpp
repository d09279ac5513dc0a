#pragma once
// An action a view publishes for the menu bar: its `name` and `perform`. Two actions are equal
// when their names are. An action named "find" is published under the focused-value key
// `vorlaFind` for the window it is in (the window of its nearest item ancestor): the menu bar's
// "Find…" runs the one of the key window. The sidebar publishes it.
//
// QML (import Vorla.Shell): MacMenuAction { name: "find"; onPerformed: ... }; action.perform().

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QWindow;

namespace vorla::app {

class MacMenuAction : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)

 public:
  explicit MacMenuAction(QObject* parent = nullptr);
  ~MacMenuAction() override;

  QString name() const { return name_; }
  void setName(const QString& name);
  Q_INVOKABLE void perform() { Q_EMIT performed(); }
  Q_INVOKABLE bool sameAs(const vorla::app::MacMenuAction* other) const { return other && other->name_ == name_; }

  // The window this action is published in: that of its nearest item ancestor, else null.
  QWindow* window() const;

 Q_SIGNALS:
  void nameChanged();
  void performed();

 private:
  QString name_;
};

// The name under which the Find action is published.
inline constexpr const char* kVorlaFindName = "find";

// The focused value `vorlaFind` of `window`: the "find" action published there most recently
// that still lives, else null (also for a null window).
MacMenuAction* vorlaFind(const QWindow* window);

// Announces every change of the published find actions (made, renamed, destroyed).
class MacFocusedValues : public QObject {
  Q_OBJECT

 public:
  static MacFocusedValues& shared();

 Q_SIGNALS:
  void findChanged();

 private:
  MacFocusedValues() = default;
};

}  // namespace vorla::app
